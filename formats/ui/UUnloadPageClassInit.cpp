/*
 * Ties the names of the unload pages' parts to the classes behind them, one registration to a
 * line. In each pair the name is the class name with a leading U in place of the T. The source,
 * schema, export and LOB pages register a UI package and a controller side by side, while the
 * column and item map parts register a controller alone.
 */
#include "formats/ui/UUnloadPageClassInit.h"

#include "formats/ui/UFileColumnMapController.h"
#include "formats/ui/UItemMapColumnParts.h"
#include "formats/ui/ULobUnloadDetailController.h"
#include "formats/ui/UQuerySourceController.h"
#include "formats/ui/USchemaChoiceController.h"
#include "formats/ui/USqlExportController.h"
#include "formats/ui/UTableSourceController.h"
#include "formats/ui/UTxtExportController.h"
#include "formats/ui/UXmlExportController.h"
#include "foundation/URttiUtil.h"

namespace qm {

// Meant to run before a page's parts are asked for by name. A name changed here has to change in
// the factories that give it as well.
void RegisterUnloadPageClasses() {
    QM_REGISTER_CLASS(UTableSourceUIPackage, TTableSourceUIPackage);
    QM_REGISTER_CLASS(UTableSourceController, TTableSourceController);
    QM_REGISTER_CLASS(UQuerySourceUIPackage, TQuerySourceUIPackage);
    QM_REGISTER_CLASS(UQuerySourceController, TQuerySourceController);
    QM_REGISTER_CLASS(USchemaChoiceUIPackage, TSchemaChoiceUIPackage);
    QM_REGISTER_CLASS(USchemaChoiceController, TSchemaChoiceController);
    QM_REGISTER_CLASS(UTxtExportUIPackage, TTxtExportUIPackage);
    QM_REGISTER_CLASS(UTxtExportController, TTxtExportController);
    QM_REGISTER_CLASS(UXmlExportUIPackage, TXmlExportUIPackage);
    QM_REGISTER_CLASS(UXmlExportController, TXmlExportController);
    QM_REGISTER_CLASS(UJsonExportUIPackage, TJsonExportUIPackage);
    QM_REGISTER_CLASS(UJsonExportController, TJsonExportController);
    QM_REGISTER_CLASS(UHtmlExportUIPackage, THtmlExportUIPackage);
    QM_REGISTER_CLASS(UHtmlExportController, THtmlExportController);
    QM_REGISTER_CLASS(USqlExportUIPackage, TSqlExportUIPackage);
    QM_REGISTER_CLASS(USqlExportController, TSqlExportController);
    // From here to the LOB settings there are controllers only, with no package registered beside
    // them.
    QM_REGISTER_CLASS(UFileColumnMapController, TFileColumnMapController);
    QM_REGISTER_CLASS(UTableItemMapSourceColumnController, TTableItemMapSourceColumnController);
    QM_REGISTER_CLASS(UFileItemMapDestColumnController, TFileItemMapDestColumnController);
    QM_REGISTER_CLASS(UNullItemMapFiledsConfigColumnController, TNullItemMapFiledsConfigColumnController);
    QM_REGISTER_CLASS(ULobUnloadDetailUIPackage, TLobUnloadDetailUIPackage);
    QM_REGISTER_CLASS(ULobUnloadDetailController, TLobUnloadDetailController);
}

}  // namespace qm
