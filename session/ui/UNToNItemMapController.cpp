/*
 * Coordinates three column controllers that share one model, one UI package and one item grid.
 * Changes of the source or destination set come in here and are handed to the columns in a fixed
 * order, with the field settings last. The grid's column indices are written to the package's
 * config, from which a run's output can take them.
 */
#include "session/ui/UNToNItemMapController.h"

#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

namespace {

template <class T>
std::unique_ptr<T> As(std::unique_ptr<TDataConvertController> controller) {
    T* typed = TRttiUtil::CastTo<TDataConvertController, T>(controller.get());
    // Keeps the old pointer from deleting the object that the typed one takes over.
    controller.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace

// The options are kept by address, so they must outlive this controller.
TNToNItemMapController::TNToNItemMapController(const TConvertTypeOptions& options) : ConvertTypeOptions(&options) {
    TConvertSessionUIFactory& factory = SessionUIFactory();
    SourceColumnController =
        As<TItemMapSourceColumnController>(factory.NewItemMapSourceColumnController(options.SourceType));
    DestColumnController = As<TItemMapDestColumnController>(factory.NewItemMapDestColumnController(options.DestType));
    FieldsConfigController =
        As<TItemMapFiledsConfigColumnController>(factory.NewItemMapFiledsConfigColumnController(options.DestType));
    AddSubController(SourceColumnController.get());
    AddSubController(DestColumnController.get());
    AddSubController(FieldsConfigController.get());
}

TNToNItemMapController::~TNToNItemMapController() = default;

void TNToNItemMapController::SetModel(TDataConvertModel* model) {
    TItemMapController::SetModel(model);
    ItemMapOptions = TRttiUtil::CastTo<TDataConvertModel, TNToNItemMapOptions>(model);
    // Every column gets the same model and casts it to the options it needs.
    for (TDataConvertController* column : SubControllers) column->SetModel(model);
}

void TNToNItemMapController::InitUIForSubControllers() {
    ItemMapPackage = CastPartPackage<TItemMapUIPackage>(UIPackage);
    for (TDataConvertController* column : SubControllers) column->SetUIPackage(ItemMapPackage);
    TItemMapColumnConfig& config = *ItemMapPackage->ColumnConfig;
    // Writes 1, 4, 5 and 2 for source, result, rows and destination, so the config follows the
    // enum if the columns are reordered.
    config.SourceItemColumn = TItemMapDestColumnView::GetSourceItemColumn();
    config.ResultColumn = TItemMapDestColumnView::GetResultColumn();
    config.RowsColumn = TItemMapDestColumnView::GetRowsColumn();
    config.DestItemColumn = TItemMapDestColumnView::GetDestItemColumn();
}

void TNToNItemMapController::SourceSetChanged() {
    // The rows must exist before the other columns work on them. FillItems rebuilds them with
    // every item included, so earlier check marks are lost.
    SourceColumnController->FillItems();
    DestColumnController->SourceSetChanged();
    FieldsConfigController->UpdateFromSets();
}

void TNToNItemMapController::DestSetChanged(QObject* sender) {
    // The source rows and their check marks are not refilled here, since only the destination
    // changed.
    DestColumnController->DestSetChanged(sender);
    FieldsConfigController->UpdateFromSets();
}

void TNToNItemMapController::AfterRun() { DestColumnController->AfterRun(); }

}  // namespace qm
