#pragma once

namespace qm {

// Registers the option models of the unload road by their unit-qualified
// names: "UTableSourceOptions.TTableSourceOptions",
// "UQuerySourceOptions.TQuerySourceOptions",
// "USchemaChoiceOptions.TSchemaChoiceOptions",
// "UTableItemMapSourceColumnOptions.TTableItemMapSourceColumnOptions",
// "UFileItemMapDestColumnOptions.TFileItemMapDestColumnOptions",
// "UTxtExportOptions.TTxtExportOptions", "USqlExportOptions.TSqlExportOptions".
// Called once at start-up.
void RegisterUnloadClasses();

}  // namespace qm
