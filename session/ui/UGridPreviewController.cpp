/*
 * Fills grids with the sample rows of a source. TGridPreviewController heads the columns with
 * destination item names, found through the source's column selection, and gives unselected
 * columns zero width. TSourceDataGridMapper heads them with the source's own column names;
 * TShowDataSourceController refills that grid when its wrapped origin controller reports a change,
 * then passes the change on. Both grids are laid out alike: row 0 holds headers and column 0 row
 * numbers, so source column c sits in grid column c + 1.
 */
#include "session/ui/UGridPreviewController.h"

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UGridPreviewUIPackage.h"

namespace qm {

namespace {

constexpr int kMaxFitWidth = 200;

// An estimate from the text's length and the font size, without font metrics: a length of 12 at
// size 10 gives 120.
int TextWidth(const TStringGrid& grid, const std::string& text) {
    return static_cast<int>(UUtf8::Length(text)) * grid.fontSize();
}

// The destination item at a position the source's column selection gives.
const std::string& ItemAt(const TDestOptions& dest, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= dest.GetItemCount())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return dest.GetItemName(static_cast<std::size_t>(index));
}

}  // namespace

void TGridPreviewController::InitUI(TUIPackage* package) {
    auto* preview = dynamic_cast<TGridPreviewUIPackage*>(package);
    if (!preview) throw Exception("Invalid class typecast");
    Grid = preview->PreviewGrid;
}

void TGridPreviewController::LoadSessionOptions() {
    FillHeaders();
    FillRows();
    // Has to be last, because fitting a header or cell text widens a zero-width column again.
    HideUnselectedColumns();
}

// The sample rows stay as they are; a column selected again is brought back from width 0 when
// FillHeaders fits it to its name.
void TGridPreviewController::FieldMapChanged(QObject*) {
    FillHeaders();
    HideUnselectedColumns();
}

void TGridPreviewController::SelectColumn(int column) {
    if (!Grid || column >= Grid->colCount()) return;
    Grid->selectColumnCells(column);
    int total = 0;
    for (int c = 0; c < Grid->colCount(); ++c) total += Grid->colWidth(c);
    if (total > Grid->width()) Grid->setLeftCol(column);
}

void TGridPreviewController::FitColumn(int column, const std::string& text) {
    // FillHeaders runs before FillRows sets the column count, so the column may not exist yet.
    if (column >= Grid->colCount()) return;
    const int width = Grid->colWidth(column);
    // A width already above the limit is cut to it; otherwise the column only grows. At 64, a text
    // needing 120 makes it 120, and a shorter text later leaves it there.
    if (width > kMaxFitWidth)
        Grid->setColWidth(column, kMaxFitWidth);
    else if (width < TextWidth(*Grid, text))
        Grid->setColWidth(column, TextWidth(*Grid, text));
}

void TGridPreviewController::ResetGrid() {
    Grid->setColCount(2);
    Grid->setRowCount(2);
    Grid->setColWidth(1, 64);
}

void TGridPreviewController::PrepareHeaderRow() {
    for (int c = 1; c < Grid->colCount(); ++c) {
        const std::string header = FromQ(Grid->cell(c, 0));
        if (!header.empty()) FitColumn(c, header);
        // Clears the first data row, which stays in the grid even when there are no sample rows.
        Grid->setCell(c, 1, {});
    }
}

void TGridPreviewController::FillRows() {
    if (!Grid || !SourceOptions) return;
    ResetGrid();
    const std::size_t columns = SourceOptions->GetOriginColumnCount();
    if (columns == 0) return;
    Grid->setColCount(static_cast<int>(columns) + 1);
    PrepareHeaderRow();
    const TSampleRows& rows = SourceOptions->SampleRows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        Grid->setRowCount(row + 1);
        Grid->setColWidth(0, 20);
        Grid->setCell(0, row, QString::number(row));
        // Values beyond the source's column count are dropped, and a short row leaves its
        // remaining cells unwritten.
        for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c) {
            Grid->setCell(static_cast<int>(c) + 1, row, ToQ(rows[r][c]));
            FitColumn(static_cast<int>(c) + 1, rows[r][c]);
        }
    }
}

void TGridPreviewController::FillHeaders() {
    if (!Grid || !SourceOptions || !DestOptions) return;
    const std::size_t n = DestOptions->GetItemCount();
    const std::size_t m = SourceOptions->GetOriginColumnCount();
    // With as many items as source columns, every column gets a name without asking whether it is
    // selected.
    if (n == m) {
        for (std::size_t c = 0; c < n; ++c) {
            const std::string& name = ItemAt(*DestOptions, SourceOptions->IndexOfSelectedColumn(std::ptrdiff_t(c)));
            Grid->setCell(static_cast<int>(c) + 1, 0, ToQ(name));
            FitColumn(static_cast<int>(c) + 1, name);
        }
    } else if (n != 0 && m != 0) {
        for (std::size_t c = 0; c < m; ++c) {
            const int col = static_cast<int>(c) + 1;
            // Emptied first so that an unselected column does not keep an earlier name.
            Grid->setCell(col, 0, {});
            if (!SourceOptions->IsColumnSelected(std::ptrdiff_t(c))) continue;
            const std::string& name = ItemAt(*DestOptions, SourceOptions->IndexOfSelectedColumn(std::ptrdiff_t(c)));
            Grid->setCell(col, 0, ToQ(name));
            FitColumn(col, name);
        }
    }
}

void TGridPreviewController::HideUnselectedColumns() {
    if (!Grid || !SourceOptions) return;
    for (std::size_t c = 0; c < SourceOptions->GetOriginColumnCount(); ++c)
        if (!SourceOptions->IsColumnSelected(std::ptrdiff_t(c)) && static_cast<int>(c) + 1 < Grid->colCount())
            Grid->setColWidth(static_cast<int>(c) + 1, 0);
}

void TSourceDataGridMapper::FillGrid() {
    const TStringList& names = SourceOptions->OriginColumnNames;
    const TSampleRows& rows = SourceOptions->SampleRows;
    // At least one data column and one data row are kept beside the headers, even with no names or
    // rows.
    Grid->setColCount(names.Count() == 0 ? 2 : static_cast<int>(names.Count()) + 1);
    Grid->setRowCount(rows.empty() ? 2 : static_cast<int>(rows.size()) + 1);
    for (std::size_t c = 0; c < names.Count(); ++c) {
        Grid->setCell(static_cast<int>(c) + 1, 0, ToQ(names[c]));
        // The header sets the width without a limit; the cells below then cut it to kMaxFitWidth
        // or widen it.
        if (!names[c].empty()) Grid->setColWidth(static_cast<int>(c) + 1, TextWidth(*Grid, names[c]));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        Grid->setCell(0, row, QString::number(row));
        for (std::size_t c = 0; c < rows[r].size() && c < names.Count(); ++c) {
            const int col = static_cast<int>(c) + 1;
            Grid->setCell(col, row, ToQ(rows[r][c]));
            const int width = Grid->colWidth(col);
            if (width > kMaxFitWidth)
                Grid->setColWidth(col, kMaxFitWidth);
            else if (TextWidth(*Grid, rows[r][c]) > width)
                Grid->setColWidth(col, TextWidth(*Grid, rows[r][c]));
        }
    }
}

// Members are initialised in declaration order, so OriginPackage must be declared before
// OriginName, or the factory would get a moved-from name.
TShowDataSourceUIPackage::TShowDataSourceUIPackage(std::string originName)
    : OriginPackage(SessionUIFactory().NewSourceUIPackage(originName)), OriginName(std::move(originName)) {}

TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

void TShowDataSourceUIPackage::BindControls(QWidget* form) {
    OriginPackage->BindControls(form);
    // The grid is optional: InitUIForSubControllers takes it over only when it is not null, and
    // OriginChanged skips the filling when the mapper has none.
    DataGrid = UUIUtil::FindControl<TStringGrid>(form, "grdData");
}

TShowDataSourceController::TShowDataSourceController(std::string originName)
    : OriginController(SessionUIFactory().NewSourceController(originName)), OriginName(std::move(originName)) {
    AddSubController(OriginController.get());
    OriginController->OnChange = [this](QObject* sender) { OriginChanged(sender); };
}

TShowDataSourceController::~TShowDataSourceController() = default;

void TShowDataSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    OriginController->SetModel(model);
    Mapper.SourceOptions = dynamic_cast<TSourceOptions*>(model);
    // A null model is let through and clears the mapper's source; a model of another type raises.
    if (model && !Mapper.SourceOptions) throw Exception("Invalid class typecast");
}

void TShowDataSourceController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TShowDataSourceUIPackage>(UIPackage);
    OriginController->SetUIPackage(package->OriginPackage.get());
    if (package->DataGrid) Mapper.Grid = package->DataGrid;
}

void TShowDataSourceController::OriginChanged(QObject* sender) {
    // FillGrid reads the mapper's SourceOptions directly, so SetModel must have supplied a model
    // before the origin reports a change.
    if (Mapper.Grid) Mapper.FillGrid();
    ViewChanged(sender);
}

void TShowDataSourceController::SetSourceItem(const std::string& name) { OriginController->SetSourceItem(name); }

}  // namespace qm
