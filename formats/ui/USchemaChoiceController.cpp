/*
 * Runs a page where a schema is picked and its tables are ticked in a grid. A schema change
 * reloads the object names into the options, refills the grid, stores the new selection and then
 * passes the change on. An edit in the grid is passed on directly. The grid itself holds the
 * selection until it is saved, so checks can only be restored once the rows are there.
 */
#include "formats/ui/USchemaChoiceController.h"

#include <QAbstractButton>
#include <unordered_set>

#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {
constexpr int kIncludeColumn = 0;
constexpr int kNameColumn = 1;
}  // namespace

TSourceItemsView::TSourceItemsView(TSourceItemsUIPackage& package) : Package(package) {
    SetEvent(Package.SelectAllButton, "OnClick", [this](QObject*) { SetAllChecked(true); });
    SetEvent(Package.SelectNoneButton, "OnClick", [this](QObject*) { SetAllChecked(false); });
    SetEvent(Package.ItemGrid, "OnCellEdit", [this](QObject* sender) { DoChange(sender); });
    // Registers the grid's event for DetachEvents and AttachEvents, so that loading can switch it
    // off.
    AddControlEvent(Package.ItemGrid, "OnCellEdit");
}

// One checked row is enough; an empty grid is refused like one with nothing checked.
bool TSourceItemsView::Validate() {
    TColumnGrid* grid = Package.ItemGrid;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->isChecked(kIncludeColumn, r)) return true;
    Dialogs().ShowWarning("Please select items.");
    UUIUtil::FocusIfEnabled(grid);
    return false;
}

void TSourceItemsView::SetItems(const TStringList& names) {
    TColumnGrid* grid = Package.ItemGrid;
    grid->clearRows();
    grid->setRowCount(static_cast<int>(names.Count()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        grid->setChecked(kIncludeColumn, r, true);
        grid->setCellText(kNameColumn, r, ToQ(names[static_cast<std::size_t>(r)]));
    }
}

void TSourceItemsView::CheckSelected(const TStringList& chosen) {
    // A saved name that the grid no longer lists is dropped without a message: with A and C saved
    // and rows A and B, just A ends up checked. An empty list unchecks every row.
    const std::unordered_set<std::string> wanted(chosen.begin(), chosen.end());
    TColumnGrid* grid = Package.ItemGrid;
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setChecked(kIncludeColumn, r, wanted.count(FromQ(grid->cellText(kNameColumn, r))) != 0);
}

TStringList TSourceItemsView::GetCheckedItems() const {
    TStringList items;
    TColumnGrid* grid = Package.ItemGrid;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->isChecked(kIncludeColumn, r)) items.Add(FromQ(grid->cellText(kNameColumn, r)));
    return items;
}

void TSourceItemsView::SetAllChecked(bool checked) {
    TColumnGrid* grid = Package.ItemGrid;
    for (int r = 0; r < grid->rowCount(); ++r) grid->setChecked(kIncludeColumn, r, checked);
}

void TSourceItemsController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    ItemsOptions = TRttiUtil::CastTo<TDataConvertModel, TSourceItemsOptions>(model);
}

void TSourceItemsController::InitUI(TUIPackage* package) {
    View = std::make_unique<TSourceItemsView>(*CastPartPackage<TSourceItemsUIPackage>(package));
}

void TSourceItemsController::LoadSessionOptions() {
    // Off while the boxes are set, so restoring a selection is not taken for an edit by the user.
    View->DetachEvents();
    ItemsView().CheckSelected(ItemsOptions->Items);
    View->AttachEvents();
}

void TSourceItemsController::SaveSessionOptions() { ItemsOptions->Items = ItemsView().GetCheckedItems(); }

void TSourceItemsController::SetItems(const TStringList& names) { ItemsView().SetItems(names); }

TSchemaChoiceController::TSchemaChoiceController()
    : SchemaController(std::make_unique<TSourceSchemaController>()),
      ItemsController(std::make_unique<TSourceItemsController>()) {
    AddSubController(SchemaController.get());
    AddSubController(ItemsController.get());
    SchemaController->OnChange = [this](QObject* sender) { SchemaPartChanged(sender); };
    ItemsController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

TSchemaChoiceController::~TSchemaChoiceController() = default;

void TSchemaChoiceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    ChoiceOptions = TRttiUtil::CastTo<TDataConvertModel, TSchemaChoiceOptions>(model);
    SchemaController->SetModel(ChoiceOptions->SchemaChoice.get());
    ItemsController->SetModel(ChoiceOptions->ItemChoice.get());
    FillItems();
}

void TSchemaChoiceController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TSchemaChoiceUIPackage>(UIPackage);
    SchemaController->SetUIPackage(package->SchemaPackage.get());
    ItemsController->SetUIPackage(package->ItemsPackage.get());
    FillItems();
}

void TSchemaChoiceController::FillItems() {
    // Called from both SetModel and InitUIForSubControllers, whichever comes first; until the
    // model, the package and the grid's view are all there, it does nothing.
    if (!UIPackage || !ChoiceOptions || !ItemsController->View) return;
    ItemsController->SetItems(ChoiceOptions->SchemaChoice->ObjectNames);
}

void TSchemaChoiceController::SchemaPartChanged(QObject* sender) {
    // The order matters: the names must be loaded before the grid is filled, and the selection is
    // read back from the filled grid. Without that save the options would still hold tables of the
    // former schema when DoChange reports the change.
    ChoiceOptions->SchemaChoice->LoadObjectNames();
    FillItems();
    ItemsController->SaveSessionOptions();
    DoChange(sender);
}

}  // namespace qm
