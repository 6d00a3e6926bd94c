#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QTableView>
#include <vector>

class QKeyEvent;

namespace qm {

// The cells of a string grid. Changing the counts keeps the texts of cells
// that fall outside them, and they show again when the counts grow back.
class TStringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }
    QVariant data(const QModelIndex& index, int role) const override;

    void setCounts(int cols, int rows);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    int fixedCols = 1;
    int fixedRows = 1;

private:
    int cols_ = 5;
    int rows_ = 5;
    std::vector<std::vector<QString>> cells_;  // [row][col], only ever grown
};

// Ctrl+Tab and Ctrl+Shift+Tab leave a grid as Tab and Shift+Tab do (grids
// pass Tab on to the next control): 1 forward, -1 back, 0 for another key.
int CtrlTabDirection(const QKeyEvent* event);

// A grid of texts addressed as (column, row) from 0, the first row and column
// shown as fixed headers.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int colCount() const { return model_->columnCount(); }
    void setColCount(int count) { model_->setCounts(count, model_->rowCount()); }
    int rowCount() const { return model_->rowCount(); }
    void setRowCount(int count) { model_->setCounts(model_->columnCount(), count); }
    QString cell(int col, int row) const { return model_->cell(col, row); }
    void setCell(int col, int row, const QString& text) { model_->setCell(col, row, text); }
    // Pixels; 0 shows nothing of the column.
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    // The font size in points, the unit of the width rules of the grids.
    int fontSize() const { return font().pointSize(); }
    // Column col selected from the first to the last row.
    void selectColumnCells(int col);
    // The first column shown after the fixed ones.
    int leftCol() const;
    void setLeftCol(int col);
    TStringGridModel* gridModel() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TStringGridModel* model_;
    std::vector<int> widths_;  // kept, so a width survives while the column is outside the count
};

}  // namespace qm
