#pragma once

namespace qm {

// Registers the Excel source page's UI package and controller by their unit-qualified names
// ("UExcelSourceUIPackage.TExcelSourceUIPackage", "UExcelSourceController.TExcelSourceController").
void RegisterExcelSourcePageClasses();

}  // namespace qm
