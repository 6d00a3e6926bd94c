/*
 * Moves a column map between the grid and the session's models. Saving turns the included rows
 * into column numbers, source names and destination items that stand in the same order; loading
 * puts them back on the rows that the concrete controller fills. Both models are borrowed, and
 * load and save do nothing until they and the view are set. Format and number detection work on
 * the source's sample rows.
 */
#include "session/ui/UFieldMapController.h"

#include <charconv>
#include <unordered_map>

#include "database/UDataTypeUtil.h"
#include "foundation/Exception.h"
#include "session/ui/UFieldMapView.h"

namespace qm {

std::string TFieldMapController::DetectFormat(const std::string& sourceColumnName, std::size_t row) {
    if (!DestOptions || !SourceOptions || !DestOptions->DateFormatMatcher) return {};
    // The grid has one row per source column, so the row number also serves as the column index
    // into the sample rows.
    return DestOptions->DateFormatMatcher->MatchFormat(sourceColumnName, static_cast<std::ptrdiff_t>(row),
                                                       SourceOptions->SampleRows);
}

TFieldMapView* TFieldMapController::FieldMapView() const { return dynamic_cast<TFieldMapView*>(View.get()); }

void TFieldMapController::SetDestOptions(TDestOptions* options) {
    DestOptions = options;
    if (DestOptions && DestOptions->DateFormatMatcher && DestOptions->DateFormatMatcher->IsActive())
        RefreshFormatChoices();
}

// Whether the matcher is active is not asked here, only in SetDestOptions. An empty format list
// makes the view hide its format column.
void TFieldMapController::RefreshFormatChoices() {
    if (FieldMapView() && DestOptions && DestOptions->DateFormatMatcher)
        FieldMapView()->SetFormatChoices(DestOptions->DateFormatMatcher->GetFormatList());
}

void TFieldMapController::UpdateRowFormat(const std::string& sourceColumnName, int row) {
    FieldMapView()->SetRowFormat(row, DetectFormat(sourceColumnName, static_cast<std::size_t>(row)));
}

void TFieldMapController::UpdateRowNumberFlag(const std::string&, int row) {
    // Needs both the view and SourceOptions to be set; unlike load and save, it does not test for
    // them.
    FieldMapView()->SetRowNumberFlag(row, UDataTypeUtil::IsNumericColumn(SourceOptions->SampleRows, row));
}

void TFieldMapController::SaveSessionOptions() {
    TFieldMapView* view = FieldMapView();
    if (!view || !SourceOptions || !DestOptions) return;
    SourceOptions->MapColumns = view->IsMapColumnsChecked();
    // With the box unchecked the stored columns and items stay untouched, so an earlier map
    // outlives the switch.
    if (!SourceOptions->MapColumns) return;
    SourceOptions->Columns.Clear();
    SourceOptions->SelectedColumnNames.Clear();
    DestOptions->ClearItems();
    for (int r = 0; r < view->GetRowCount(); ++r) {
        if (!view->IsRowIncluded(r)) continue;
        // Entry n of Columns, SelectedColumnNames and the items describes the same row, so all
        // three are added to together. With rows 0 and 2 included, Columns becomes "0", "2" and
        // the items are numbered 0 and 1.
        SourceOptions->Columns.Add(std::to_string(r));
        SourceOptions->SelectedColumnNames.Add(view->GetRowSource(r));
        TDestItemInfo item;
        item.Name = view->GetTargetField(r);
        item.Format = view->GetRowFormat(r);
        item.NullIf = view->GetRowNullIf(r);
        item.IsNumber = view->GetRowNumberFlag(r);
        DestOptions->AddMappedItem(item);
    }
}

void TFieldMapController::LoadSessionOptions() {
    TFieldMapView* view = FieldMapView();
    if (!view || !SourceOptions || !DestOptions) return;
    // The view's events are off while it is filled, and on again however it ends.
    struct TDetached {
        TFieldMapView* View;
        ~TDetached() { View->AttachEvents(); }
    } detached{view};
    view->DetachEvents();
    view->SetMapColumnsChecked(SourceOptions->MapColumns);
    // Asks the view, not the model: a page without the check box counts as checked and loads its
    // map even when MapColumns is false.
    if (!view->IsMapColumnsChecked()) return;
    FillRows();
    FillTargetChoices();
    SourceOptions->SelectedColumnsFromNames();
    // Where each column stands in the selection, looked up once per row.
    // Only an entry in its plain decimal form names a column, as comparing texts would.
    std::unordered_map<std::size_t, std::ptrdiff_t> selectedAt;
    const TStringList& columns = SourceOptions->Columns;
    selectedAt.reserve(columns.Count());
    for (std::size_t i = 0; i < columns.Count(); ++i) {
        const std::string& entry = columns[i];
        std::size_t column = 0;
        const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), column);
        // "7" is taken, "7a" stops before its end, and "07" parses to 7 but does not print back
        // the same, so both of those are skipped. For a repeated column try_emplace keeps the
        // first position.
        if (error == std::errc() && end == entry.data() + entry.size() && std::to_string(column) == entry)
            selectedAt.try_emplace(column, std::ptrdiff_t(i));
    }
    const auto indexOfSelected = [&selectedAt](std::size_t column) {
        const auto at = selectedAt.find(column);
        return at == selectedAt.end() ? std::ptrdiff_t(-1) : at->second;
    };
    const std::size_t items = DestOptions->GetItemCount();
    // With at least as many items as rows, an item is found through its column's position in
    // Columns; with fewer, the items go to the included rows in turn.
    const bool byColumn = items >= static_cast<std::size_t>(view->GetRowCount());
    std::size_t k = 0;
    for (int r = 0; r < view->GetRowCount(); ++r) {
        // An empty Columns list means no selection was stored, so every row is included.
        if (columns.Count() != 0 && indexOfSelected(static_cast<std::size_t>(r)) < 0) {
            view->SetRowIncluded(r, false);
            view->SetTargetField(r, "");
            continue;
        }
        view->SetRowIncluded(r, true);
        if (items != 0) {
            // With Columns "2", "0", "1" and three items, row 0 takes item 1. With two items for
            // three rows and rows 0 and 2 included, row 2 takes item 1.
            const std::ptrdiff_t d = byColumn ? indexOfSelected(k) : std::ptrdiff_t(k);
            // The throw leaves the rows filled so far as they are; the guard above still attaches
            // the events again.
            if (d < 0 || static_cast<std::size_t>(d) >= items)
                throw Exception("List index out of bounds (" + std::to_string(d) + ")");
            const auto i = static_cast<std::size_t>(d);
            view->SetTargetField(r, DestOptions->GetItemName(i));
            view->SetRowFormat(r, DestOptions->GetItemFormat(i));
            view->SetRowNullIf(r, DestOptions->GetItemNullIf(i));
            view->SetRowNumberFlag(r, DestOptions->IsNumberItem(i));
        }
        // Counts included rows only, since excluded ones leave the loop body early.
        ++k;
    }
    if (items == 0) MapWithoutItems();
}

}  // namespace qm
