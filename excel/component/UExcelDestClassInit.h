#pragma once

namespace qm {

// Registers the Excel destination models by their unit-qualified names
// ("UExcelExportOptions.TExcelExportOptions",
// "UExcelFolderContainOptions.TExcelFolderContainOptions"). Called once at start-up.
void RegisterExcelDestClasses();

}  // namespace qm
