/*
 * Writes a batch run's results into the item grid, one row at a time. SetItemSource chooses the
 * current Row, and the status, records and destination setters write to that row until another is
 * chosen. BindGrid must come first, since the setters use Grid directly; it also makes the grid
 * ask StatusCellColor for font colours, which reads the rating text back from the cell.
 */
#include "session/ui/UGridBatchOutputer.h"

#include "foundation/ui/UQtText.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

TGridBatchOutputer::~TGridBatchOutputer() {
    // The callback holds this object's address, so it is removed before the object goes; the grid
    // still has to be alive here.
    if (Grid) Grid->setCellFontColor({});
}

void TGridBatchOutputer::BindGrid(TColumnGrid* grid) {
    Grid = grid;
    Grid->setCellFontColor([this](int column, int row) { return StatusCellColor(column, row); });
}

void TGridBatchOutputer::SetItemSource(const std::string& name) {
    ItemSource = name;
    const QString wanted = ToQ(name);
    // All rows are compared with exact case before any is compared without, so with "ORDERS" in
    // row 0 and "orders" in row 1, the name "orders" picks row 1.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int row = 0; row < Grid->rowCount(); ++row) {
            if (Grid->cellText(SourceColumn, row).compare(wanted, sensitivity) == 0) {
                Row = row;
                return;
            }
        }
    }
}

void TGridBatchOutputer::SetItemStatus(const std::string& rating) { Grid->setCellText(StatusColumn, Row, ToQ(rating)); }

void TGridBatchOutputer::SetItemRecords(std::int64_t count) {
    Grid->setCellText(RecordsColumn, Row, QString::number(count));
}

void TGridBatchOutputer::SetItemDest(const std::string& name) {
    if (DestColumn < 0) return;
    TGridColumn* column = Grid->column(DestColumn);
    if (!column) return;
    switch (column->kind()) {
        case TGridColumnKind::Text:
        case TGridColumnKind::Button: Grid->setCellText(DestColumn, Row, ToQ(name)); break;
        case TGridColumnKind::List: Grid->setCellNumber(DestColumn, Row, column->addItem(ToQ(name))); break;
        default: break;
    }
}

void TGridBatchOutputer::Start() {
    for (int row = 0; row < Grid->rowCount(); ++row) {
        Grid->setCellText(StatusColumn, row, QString());
        Grid->setCellText(RecordsColumn, row, QString());
    }
}

std::optional<QColor> TGridBatchOutputer::StatusCellColor(int column, int row) const {
    if (column != StatusColumn || row < 0 || row >= Grid->rowCount()) return std::nullopt;
    const QString text = Grid->cellText(column, row);
    if (text == QLatin1String("Failed")) return QColor(255, 0, 0);
    if (text == QLatin1String("Partly")) return QColor(128, 0, 128);
    if (text == QLatin1String("Success")) return QColor(0, 128, 0);
    return QColor(128, 128, 0);
}

}  // namespace qm
