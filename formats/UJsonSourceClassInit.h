#pragma once

namespace qm {

// Registers the JSON source's option model by its unit-qualified name
// ("UJsonSourceOptions.TJsonSourceOptions"). Called once at start-up.
void RegisterJsonSourceClasses();

}  // namespace qm
