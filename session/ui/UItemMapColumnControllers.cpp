/*
 * Fills and reads the item grid of N-to-N sessions, one row per source item. The source controller
 * takes the names from the source set, puts them into rows through its view, and carries the check
 * marks between the grid and the session options on load and save. The destination view passes a
 * hidden column's width on to two others. Both views address the grid by the TItemMapColumn
 * indices, so its columns must stand in that order. SetModel must come before loading, saving or
 * filling, which use the options it stores.
 */
#include "session/ui/UItemMapColumnControllers.h"

#include <QAbstractButton>
#include <unordered_set>

#include "foundation/URttiUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "session/UNItemSourceSetOptions.h"
#include "session/ui/UItemMapUIPackage.h"

namespace qm {

namespace {

void Widen(TColumnGrid* grid, int column, int by) { grid->column(column)->setWidth(grid->column(column)->width() + by); }

}  // namespace

// --- source column

TItemMapSourceColumnView::TItemMapSourceColumnView(TItemMapUIPackage& package)
    : Grid(package.ItemGrid), SelectAllButton(package.SelectAllButton), SelectNoneButton(package.SelectNoneButton) {
    SetEvent(SelectAllButton, "OnClick", [this](QObject*) { SetAllChecked(true); });
    SetEvent(SelectNoneButton, "OnClick", [this](QObject*) { SetAllChecked(false); });
}

bool TItemMapSourceColumnView::Validate() {
    // One included row is enough; an empty grid falls through to the warning.
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->isChecked(imcInclude, r)) return true;
    Dialogs().ShowWarning("please select items");
    UUIUtil::FocusIfEnabled(Grid);
    return false;
}

std::string TItemMapSourceColumnView::GetItemText(int row) const { return FromQ(Grid->cellText(imcSource, row)); }

void TItemMapSourceColumnView::SetItems(const TStringList& names) {
    Grid->clearRows();
    Grid->setRowCount(static_cast<int>(names.Count()));
    for (int r = 0; r < Grid->rowCount(); ++r) {
        Grid->setCellText(imcSource, r, ToQ(names[static_cast<std::size_t>(r)]));
        Grid->setChecked(imcInclude, r, true);
    }
}

void TItemMapSourceColumnView::CheckItems(const TStringList& names) {
    if (Grid->rowCount() == 0) {
        SetItems(names);
        return;
    }
    // Both sides are lowered before comparing: with the saved name "Orders", row "ORDERS" is
    // checked and row "Users" is cleared. Saved names without a row have no effect.
    std::unordered_set<std::string> wanted;
    for (std::size_t i = 0; i < names.Count(); ++i) wanted.insert(UUtf8::AsciiLower(names[i]));
    for (int r = 0; r < Grid->rowCount(); ++r)
        Grid->setChecked(imcInclude, r, wanted.count(UUtf8::AsciiLower(GetItemText(r))) != 0);
}

TStringList TItemMapSourceColumnView::GetCheckedItems() const {
    TStringList items;
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->isChecked(imcInclude, r)) items.Add(GetItemText(r));
    return items;
}

bool TItemMapSourceColumnView::AllChecked() const {
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (!Grid->isChecked(imcInclude, r)) return false;
    return true;
}

void TItemMapSourceColumnView::CheckAllIf(bool flag) {
    if (flag) SetAllChecked(true);
}

void TItemMapSourceColumnView::SetAllChecked(bool checked) {
    for (int r = 0; r < Grid->rowCount(); ++r) Grid->setChecked(imcInclude, r, checked);
}

void TItemMapSourceColumnView::HideIncludeColumn() {
    Grid->column(imcInclude)->setVisible(false);
    SelectAllButton->hide();
    SelectNoneButton->hide();
}

void TItemMapSourceColumnController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    ItemMapOptions = TRttiUtil::CastTo<TDataConvertModel, TNToNItemMapOptions>(model);
    // Points into ItemMapOptions, so it is valid only while that model keeps its source column
    // options.
    SourceColumnOptions = ItemMapOptions ? ItemMapOptions->SourceColumn.get() : nullptr;
}

TItemMapSourceColumnView& TItemMapSourceColumnController::SourceView() const {
    // The reference cast throws std::bad_cast for another view type; View must already be set.
    return dynamic_cast<TItemMapSourceColumnView&>(*View);
}

void TItemMapSourceColumnController::FillItems() {
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(*ItemMapOptions->SourceSetOptions);
    SourceView().SetName = set.GetSourceDescription();
    SourceView().SetItems(set.GetItems());
}

void TItemMapSourceColumnController::LoadSessionOptions() {
    // PrepareItems comes first so that a subclass can fill the rows before the boxes are set.
    // CheckAllIf comes last so that the saved flag wins over the saved names: items new to the
    // source since the save are included too.
    PrepareItems();
    SourceView().CheckItems(SourceColumnOptions->GetItemNames());
    SourceView().CheckAllIf(SourceColumnOptions->IncludeAllSourceItems);
}

void TItemMapSourceColumnController::SaveSessionOptions() {
    SourceColumnOptions->SetItems(SourceView().GetCheckedItems());
    // An empty grid saves no names but sets the flag, since AllChecked is true without rows.
    SourceColumnOptions->IncludeAllSourceItems = SourceView().AllChecked();
}

// --- destination column

void TItemMapDestColumnView::HideDestItemColumn() {
    TGridColumn* dest = Grid->column(imcDest);
    dest->setVisible(false);
    // The width is read after hiding, so this relies on a hidden column still reporting its width.
    const int half = UUIUtil::HalfToEven(dest->width());
    Widen(Grid, imcSource, half);
    Widen(Grid, imcFields, half);
}

void TItemMapDestColumnView::HideFieldsColumn() {
    TGridColumn* fields = Grid->column(imcFields);
    fields->setVisible(false);
    const int half = UUIUtil::HalfToEven(fields->width());
    Widen(Grid, imcSource, half);
    Widen(Grid, imcResult, half);
}

void TItemMapDestColumnController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    ItemMapOptions = TRttiUtil::CastTo<TDataConvertModel, TNToNItemMapOptions>(model);
}

void TItemMapDestColumnController::InitUI(TUIPackage*) {
    auto* view = dynamic_cast<TItemMapDestColumnView*>(View.get());
    if (!view) return;
    // The order matters when both flags are set: the fields column first takes its share of the
    // destination's width, then passes half of its enlarged width to the source and result
    // columns.
    if (HideDestItemColumn) view->HideDestItemColumn();
    if (HideFieldsColumn) view->HideFieldsColumn();
}

}  // namespace qm
