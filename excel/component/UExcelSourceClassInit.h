#pragma once

namespace qm {

// Registers the Excel source's option model by its unit-qualified name
// ("UExcelSourceOptions.TExcelSourceOptions"). Called once at start-up.
void RegisterExcelSourceClasses();

}  // namespace qm
