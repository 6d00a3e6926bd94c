/*
 * Registers the option models for table and query sources, schema choice, column maps, and text
 * and SQL export in a single call.
 */
#include "formats/UUnloadClassInit.h"

#include "formats/UFileItemMapDestColumnOptions.h"
#include "formats/UQuerySourceOptions.h"
#include "formats/USchemaChoiceOptions.h"
#include "formats/USqlExportOptions.h"
#include "formats/UTableItemMapSourceColumnOptions.h"
#include "formats/UTableSourceOptions.h"
#include "formats/UTxtExportOptions.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterUnloadClasses() {
    // The first argument is the unit part of the registered name and the second the class part, so
    // changing either changes the name.
    QM_REGISTER_CLASS(UTableSourceOptions, TTableSourceOptions);
    QM_REGISTER_CLASS(UQuerySourceOptions, TQuerySourceOptions);
    QM_REGISTER_CLASS(USchemaChoiceOptions, TSchemaChoiceOptions);
    QM_REGISTER_CLASS(UTableItemMapSourceColumnOptions, TTableItemMapSourceColumnOptions);
    QM_REGISTER_CLASS(UFileItemMapDestColumnOptions, TFileItemMapDestColumnOptions);
    QM_REGISTER_CLASS(UTxtExportOptions, TTxtExportOptions);
    QM_REGISTER_CLASS(USqlExportOptions, TSqlExportOptions);
}

}  // namespace qm
