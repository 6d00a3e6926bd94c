#pragma once

namespace qm {

// Registers the Excel destination page parts by their unit-qualified names
// ("UExcelExportUIPackage.TExcelExportUIPackage", "UExcelExportController.TExcelExportController",
// "UExcelFolderContainUIPackage.TExcelFolderContainUIPackage",
// "UExcelFolderContainController.TExcelFolderContainController"). Called once at start-up.
void RegisterExcelDestPageClasses();

}  // namespace qm
