/*
 * Shows a grid of texts through a table model that stores its cells apart from the row and column
 * counts. Cell access goes through the model, which tells the view of a changed text; a change of
 * the counts resets the model instead. The grid keeps its own list of column widths, because such
 * a reset drops the view's, and applies it again on the reset signal. Ctrl+Tab is taken before the
 * table view sees it, to move the focus out.
 */
#include "platform/ui/UStringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>

namespace qm {

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const bool fixed = index.column() < fixedCols || index.row() < fixedRows;
    if (role == Qt::DisplayRole) return cell(index.column(), index.row());
    // Header cells are ordinary cells of the model, told apart only by this background.
    if (role == Qt::BackgroundRole && fixed) return QApplication::palette().button();
    return {};
}

void TStringGridModel::setCounts(int cols, int rows) {
    cols = qMax(0, cols);
    rows = qMax(0, rows);
    // Equal counts cause no reset, which would drop the selection.
    if (cols == cols_ && rows == rows_) return;
    beginResetModel();
    cols_ = cols;
    rows_ = rows;
    endResetModel();
}

QString TStringGridModel::cell(int col, int row) const {
    // Checked against what is stored, not the counts: a cell never set reads as empty.
    if (row < 0 || col < 0 || row >= static_cast<int>(cells_.size())) return {};
    const auto& line = cells_[static_cast<std::size_t>(row)];
    return col < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(col)] : QString();
}

void TStringGridModel::setCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0) return;
    if (row >= static_cast<int>(cells_.size())) cells_.resize(static_cast<std::size_t>(row) + 1);
    auto& line = cells_[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(line.size())) line.resize(static_cast<std::size_t>(col) + 1);
    line[static_cast<std::size_t>(col)] = text;
    // A cell outside the counts has no valid index, so its text is stored without a signal.
    if (row < rows_ && col < cols_) emit dataChanged(index(row, col), index(row, col), {Qt::DisplayRole});
}

int CtrlTabDirection(const QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return 0;
    // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier; both mean backwards.
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier)))
        return -1;
    return event->key() == Qt::Key_Tab ? 1 : 0;
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (const int direction = CtrlTabDirection(event)) {
        focusNextPrevChild(direction > 0);
        return;
    }
    QTableView::keyPressEvent(event);
}

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), model_(new TStringGridModel(this)) {
    setModel(model_);
    horizontalHeader()->hide();
    setTabKeyNavigation(false);  // Tab goes on to the next control
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultSectionSize(64);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A reset of the model forgets the view's widths; they are put back.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < static_cast<int>(widths_.size()) && c < colCount(); ++c)
            QTableView::setColumnWidth(c, widths_[static_cast<std::size_t>(c)]);
    });
}

int TStringGrid::colWidth(int col) const {
    if (col >= 0 && col < static_cast<int>(widths_.size())) return widths_[static_cast<std::size_t>(col)];
    return horizontalHeader()->defaultSectionSize();
}

void TStringGrid::setColWidth(int col, int width) {
    if (col < 0) return;
    // Columns skipped over get the default width: setting column 3 first records 0 to 2 at 64
    // pixels.
    if (col >= static_cast<int>(widths_.size()))
        widths_.resize(static_cast<std::size_t>(col) + 1, horizontalHeader()->defaultSectionSize());
    widths_[static_cast<std::size_t>(col)] = qMax(0, width);
    if (col < colCount()) QTableView::setColumnWidth(col, qMax(0, width));
}

void TStringGrid::selectColumnCells(int col) {
    if (col < 0 || col >= colCount() || rowCount() == 0) return;
    selectionModel()->select(QItemSelection(model_->index(0, col), model_->index(rowCount() - 1, col)),
                             QItemSelectionModel::ClearAndSelect);
}

int TStringGrid::leftCol() const {
    const int col = columnAt(0);
    // columnAt gives -1 where no column lies at the left edge, as in an empty grid.
    return col < 0 ? model_->fixedCols : col;
}

void TStringGrid::setLeftCol(int col) {
    if (col < 0 || col >= colCount()) return;
    // Scrolling is per pixel, so the bar's value is an offset like the section's position.
    horizontalScrollBar()->setValue(horizontalHeader()->sectionPosition(col));
}

}  // namespace qm
