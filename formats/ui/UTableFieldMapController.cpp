/*
 * Maps source columns to the columns of the destination table in a grid. When the destination
 * changes, the rows are rebuilt from the source columns, the table's field names become the
 * choices of the target column, and the mapper then picks a target for each row. A later choice by
 * the user refreshes that row's format. Validation checks that the update key, if one is set, is
 * still the target of an included row.
 */
#include "formats/ui/UTableFieldMapController.h"

#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

TTableFieldMapView::TTableFieldMapView(TFieldMapUIPackage& package) : TFieldMapView(package) {
    SetEvent(Grid, "OnCellEdit", [this](QObject* sender) {
        // The target handler runs before the general change report, so the row's format is already
        // updated when listeners hear of the edit. Edits in other columns only report the change.
        if (Grid->currentIndex().column() == colTarget && OnTargetChosen) OnTargetChosen(sender);
        DoChange(sender);
    });
}

std::string TTableFieldMapView::GetTargetField(int row) {
    // The cell holds a position in the choice list, not the text. A number outside the list, such
    // as -1, reads as an empty name.
    const int index = Grid->cellNumber(colTarget, row);
    const QStringList& items = Grid->column(colTarget)->items();
    return index >= 0 && index < items.size() ? FromQ(items[index]) : std::string();
}

void TTableFieldMapView::SetTargetField(int row, const std::string& field) {
    const QStringList& items = Grid->column(colTarget)->items();
    int index = -1;
    if (!field.empty())
        for (int i = 0; i < items.size() && index < 0; ++i)
            if (items[i].compare(ToQ(field), Qt::CaseInsensitive) == 0) index = i;
    // An empty or unknown name leaves the index at -1, which clears the choice. With the choices
    // ID and Name, "name" stores 1 and reads back as "Name".
    Grid->setCellNumber(colTarget, row, index);
}

void TTableFieldMapView::SetTargetChoices(const TStringList& names) {
    QStringList items;
    for (std::size_t i = 0; i < names.Count(); ++i) items << ToQ(names[i]);
    Grid->column(colTarget)->setItems(items);
}

void TTableFieldMapController::InitUI(TUIPackage* package) {
    auto view = std::make_unique<TTableFieldMapView>(*CastPartPackage<TFieldMapUIPackage>(package));
    view->OnTargetChosen = [this](QObject* sender) { TargetChanged(sender); };
    View = std::move(view);
    RefreshFormatChoices();
}

bool TTableFieldMapController::Validate() { return CheckUpdateKey(); }

void TTableFieldMapController::FillRows() {
    if (!SourceOptions) return;
    TFieldMapView& view = TableView();
    const TStringList& columns = SourceOptions->OriginColumnNames;
    view.SetRowCount(static_cast<int>(columns.Count()));
    for (int r = 0; r < view.GetRowCount(); ++r) {
        view.SetRowIncluded(r, true);
        view.SetRowSource(r, columns[static_cast<std::size_t>(r)]);
        view.ClearRowTarget(r);
        view.SetRowNullIf(r, "NULL");
    }
}

void TTableFieldMapController::FillTargetChoices() {
    if (TableOptions) TableView().SetTargetChoices(TableOptions->GetTableFieldNames());
}

void TTableFieldMapController::SetDestOptions(TDestOptions* options) {
    DestOptions = options;
    // Null for no options or, as the other methods expect, for options of another kind; mapping,
    // choices and the key check are then skipped.
    TableOptions = options ? TRttiUtil::CastTo<TDestOptions, TTableDestOptions>(options) : nullptr;
}

void TTableFieldMapController::SourceSetChanged() {
    FillRows();
    AutoMap();
}

void TTableFieldMapController::DestSetChanged() {
    RefreshFormatChoices();
    FillRows();
    // The choices must be in place before AutoMap, because a target name is looked up among them
    // and would otherwise not be found.
    FillTargetChoices();
    AutoMap();
}

void TTableFieldMapController::MapWithoutItems() {
    // Without known table fields no row could get a target, and the loop below would exclude them
    // all, so the rows stay as they are.
    if (!TableOptions || TableOptions->GetTableFieldNames().Count() == 0) return;
    AutoMap();
    TFieldMapView& view = TableView();
    for (int r = 0; r < view.GetRowCount(); ++r)
        if (view.IsRowIncluded(r) && view.GetTargetField(r).empty()) view.SetRowIncluded(r, false);
}

void TTableFieldMapController::AutoMap() {
    if (!TableOptions || !SourceOptions) return;
    const int rows = TableView().GetRowCount();
    // MapByName clears each target before it searches, so these checks come first to keep the
    // present targets when there is nothing to map.
    if (TableOptions->GetTableFieldNames().Count() == 0 || rows == 0 ||
        SourceOptions->OriginColumnNames.Count() < static_cast<std::size_t>(rows))
        return;
    MapByName();
}

void TTableFieldMapController::MapByName() {
    TTableFieldMapView& view = TableView();
    const TStringList& fields = TableOptions->GetTableFieldNames();
    // Position is used as a last resort only when both sides have the same number of columns; with
    // 3 rows and 4 fields an unmatched row stays empty.
    const bool sameCount = fields.Count() == static_cast<std::size_t>(view.GetRowCount());
    for (int r = 0; r < view.GetRowCount(); ++r) {
        view.ClearRowTarget(r);
        const std::string source = UStringUtil::Trim(view.GetRowSource(r));
        view.SetRowSource(r, source);
        view.SetRowTarget(r, source);
        // Each attempt is judged by reading the target back, and an empty one leads to the next.
        // For a source " a.b " the trimmed "a.b" is tried first, then "a_b", then the field at the
        // row's own position. That field is taken even if another row already has it by name.
        if (view.GetTargetField(r).empty()) view.SetRowTarget(r, SanitizeName(source));
        if (view.GetTargetField(r).empty() && sameCount) view.SetRowTarget(r, fields[static_cast<std::size_t>(r)]);
        const std::string target = view.GetTargetField(r);
        if (!target.empty()) UpdateRowFormat(target, r);
    }
}

bool TTableFieldMapController::CheckUpdateKey() {
    // No table options or no key means there is nothing to check.
    if (!TableOptions || TableOptions->GetUpdateKey().empty()) return true;
    const std::string& key = TableOptions->GetUpdateKey();
    TFieldMapView& view = TableView();
    for (int r = 0; r < view.GetRowCount(); ++r)
        if (view.IsRowIncluded(r) && view.GetTargetField(r) == key) return true;
    Dialogs().ShowMessage("Please check Update Key: " + key);
    return false;
}

void TTableFieldMapController::TargetChanged(QObject*) {
    const int row = TableView().GetSelectedRow();
    // Without a selected row there is no format to refresh.
    if (row >= 0) UpdateRowFormat(TableView().GetTargetField(row), row);
}

std::string TTableFieldMapController::SanitizeName(const std::string& name) {
    std::string clean = name;
    for (char& c : clean)
        if (c == '.' || c == ':' || c == '\\' || c == '/') c = '_';
    return clean;
}

}  // namespace qm
