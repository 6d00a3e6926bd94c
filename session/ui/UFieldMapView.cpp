/*
 * Wraps the grid of a column map: cell access by row, the check before a run, and the showing or
 * hiding of the map and its optional columns. Controls come from the bound package, and the
 * optional check box decides whether the map is visible and whether it is validated. Target cells
 * go through virtual methods, so each page chooses how a target is stored while the row handling
 * here stays the same.
 */
#include "session/ui/UFieldMapView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <unordered_map>

#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/ui/UFieldMapUIPackage.h"

namespace qm {

TFieldMapView::TFieldMapView(TFieldMapUIPackage& package)
    : Grid(package.Grid), SelectAllButton(package.SelectAllButton), SelectNoneButton(package.SelectNoneButton) {
    SetEvent(SelectAllButton, "OnClick", [this](QObject* sender) { SelectAllClick(sender); });
    SetEvent(SelectNoneButton, "OnClick", [this](QObject* sender) { SelectNoneClick(sender); });
    if (package.MapColumnsCheckBox) {
        MapColumnsCheckBox = package.MapColumnsCheckBox;
        SetEvent(MapColumnsCheckBox, "OnClick", [this](QObject*) { MapColumnsClick(); });
        // Starts hidden until SetMapColumnsChecked or a click shows it; without the check box the
        // map is never hidden here.
        ShowMap(false);
    }
    if (GlobalSessionObjectFactory && !GlobalSessionObjectFactory->ShowsNullIfColumn()) HideNullIfColumn();
}

// Returns false in every case so that Validate can return the call itself. A negative row leaves
// the grid's selection alone.
bool TFieldMapView::Refuse(const std::string& message, int row) {
    Dialogs().ShowWarning(message);
    if (row >= 0) Grid->setSelectedRow(row);
    UUIUtil::FocusIfEnabled(Grid);
    return false;
}

bool TFieldMapView::Validate() {
    if (!IsMapColumnsChecked()) return true;
    std::vector<int> included;
    for (int r = 0; r < GetRowCount(); ++r)
        if (IsRowIncluded(r)) included.push_back(r);
    if (included.empty()) return Refuse("please select table fields.", -1);
    if (!TargetOptional)
        for (int r : included)
            if (GetTargetField(r).empty()) return Refuse("please config field #" + std::to_string(r + 1), r);
    // The first row whose target comes again, and the row where it comes
    // again first: what comparing every pair in order finds first.
    struct TSeen {
        int First;
        int Second = -1;
    };
    std::unordered_map<std::string, TSeen> seen;
    seen.reserve(included.size());
    for (int r : included) {
        // Targets A, B, B, A on rows 0 to 3 give A the pair 0 and 3, and B the pair 1 and 2. A
        // third use of a target changes nothing, as only the first repeat is reported.
        auto [at, added] = seen.try_emplace(GetTargetField(r), TSeen{r});
        if (!added && at->second.Second < 0) at->second.Second = r;
    }
    const TSeen* first = nullptr;
    // The map has no fixed order, so the pair with the smallest first row is searched for. In the
    // example above that is A: the message names field #4 and field #1, and row 3 is selected.
    for (const auto& [target, rows] : seen)
        if (rows.Second >= 0 && (!first || rows.First < first->First)) first = &rows;
    if (first)
        return Refuse("field #" + std::to_string(first->Second + 1) + " should not same as field #" +
                          std::to_string(first->First + 1) + " please change it.",
                      first->Second);
    return true;
}

void TFieldMapView::SetFormatChoices(const TStringList& choices) {
    if (choices.Count() == 0) {
        // FormatChoicesLoaded is not called on this path, because no choices were put into the
        // column.
        HideFormatColumn();
        return;
    }
    QStringList items;
    for (std::size_t i = 0; i < choices.Count(); ++i) items << ToQ(choices[i]);
    Grid->column(colFormat)->setItems(items);
    FormatChoicesLoaded();
}

void TFieldMapView::ClearRowTarget(int row) {
    SetTargetField(row, "");
    SetRowFormat(row, "");
    SetRowNullIf(row, "");
}

// The format cell keeps its text, unlike in ClearRowTarget; a caller that wants another format
// sets it separately.
void TFieldMapView::SetRowTarget(int row, const std::string& field) {
    SetTargetField(row, field);
    SetRowNullIf(row, "NULL");
}

bool TFieldMapView::IsRowIncluded(int row) const { return Grid->isChecked(colInclude, row); }
void TFieldMapView::SetRowIncluded(int row, bool included) { Grid->setChecked(colInclude, row, included); }
std::string TFieldMapView::GetRowSource(int row) const { return FromQ(Grid->cellText(colSource, row)); }
void TFieldMapView::SetRowSource(int row, const std::string& source) {
    Grid->setCellText(colSource, row, ToQ(source));
}
std::string TFieldMapView::GetRowFormat(int row) const { return FromQ(Grid->cellText(colFormat, row)); }
void TFieldMapView::SetRowFormat(int row, const std::string& format) {
    Grid->setCellText(colFormat, row, ToQ(format));
}
std::string TFieldMapView::GetRowNullIf(int row) const { return FromQ(Grid->cellText(colNullIf, row)); }
void TFieldMapView::SetRowNullIf(int row, const std::string& nullIf) {
    Grid->setCellText(colNullIf, row, ToQ(nullIf));
}
int TFieldMapView::GetRowCount() const { return Grid->rowCount(); }
void TFieldMapView::SetRowCount(int count) { Grid->setRowCount(count); }
int TFieldMapView::GetSelectedRow() const { return Grid->selectedRow(); }

bool TFieldMapView::IsMapColumnsChecked() const { return !MapColumnsCheckBox || MapColumnsCheckBox->isChecked(); }

void TFieldMapView::SetMapColumnsChecked(bool checked) {
    if (!MapColumnsCheckBox) return;
    MapColumnsCheckBox->setChecked(checked);
    // Called directly because the controller loads with the view's events detached; the map's
    // visibility must follow the box even then.
    MapColumnsClick();
}

void TFieldMapView::SetAllIncluded(bool included) {
    for (int r = 0; r < GetRowCount(); ++r) SetRowIncluded(r, included);
}

// The numbers have the same plain decimal form that the controller stores in the source's Columns.
TStringList TFieldMapView::GetIncludedRows() const {
    TStringList rows;
    for (int r = 0; r < GetRowCount(); ++r)
        if (IsRowIncluded(r)) rows.Add(std::to_string(r));
    return rows;
}

void TFieldMapView::SelectAllClick(QObject* sender) {
    SetAllIncluded(true);
    // Reported once, after all rows have their new state, so a listener does not read a
    // half-changed selection.
    DoChange(sender);
}

void TFieldMapView::SelectNoneClick(QObject* sender) {
    SetAllIncluded(false);
    DoChange(sender);
}

void TFieldMapView::MapColumnsClick() {
    ShowMap(MapColumnsCheckBox->isChecked());
}

void TFieldMapView::ShowMap(bool on) {
    Grid->setVisible(on);
    SelectAllButton->setVisible(on);
    // The caption is found by its buddy, not by name, among all labels below the grid's parent,
    // however deeply they are nested.
    SelectNoneButton->setVisible(on);
    // The grid's caption goes with it: no caption over an empty area.
    if (QWidget* page = Grid->parentWidget())
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() == Grid) label->setVisible(on);
}

void TFieldMapView::HideFormatColumn() {
    TGridColumn* format = Grid->column(colFormat);
    format->setVisible(false);
    // Each of the two text columns gets half: a format column 80 wide adds 40 to both. The width
    // is read from the column as it stands, including what HideNullIfColumn may have added.
    const int half = UUIUtil::HalfToEven(format->width());
    for (int c : {colSource, colTarget}) Grid->column(c)->setWidth(Grid->column(c)->width() + half);
}

void TFieldMapView::HideNullIfColumn() {
    TGridColumn* nullIf = Grid->column(colNullIf);
    nullIf->setVisible(false);
    // Integer division drops an odd pixel: a width of 61 adds 30 to each of the two columns.
    const int half = nullIf->width() / 2;
    for (int c : {colSource, colTarget}) Grid->column(c)->setWidth(Grid->column(c)->width() + half);
    TGridColumn* format = Grid->column(colFormat);
    // A visible format column takes part as well: the source and target columns give back 5 each
    // and the format column grows by 8. For the width of 61 the two end up 25 wider. With the
    // format column already hidden they keep the full 30.
    if (!format->isVisible()) return;
    for (int c : {colSource, colTarget}) Grid->column(c)->setWidth(Grid->column(c)->width() - 5);
    format->setWidth(format->width() + 8);
}

}  // namespace qm
