#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QTableView>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/dac/UDataSet.h"

namespace qm {

// The grid's data source: the visible fields of a data set as columns, the
// rows it has read as rows. It keeps no copy of the rows; more are read as
// the view scrolls to the end (canFetchMore/fetchMore). Edits and moves made
// through it keep the view in step with the data set.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TDataSetModel(QObject* parent = nullptr);

    // Null: no rows. Call Reset after the data set was opened, closed or run again.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dataSet_; }
    bool IsOpen() const { return dataSet_ && dataSet_->Active(); }
    void Reset();

    // Rows read per fetch; the grid keeps it at a screen or more.
    int FetchCount = 100;

    // The data set's field shown in a column; -1 when there is none.
    int FieldOf(int column) const;
    // A value as the grid shows and copies it: bytes in hexadecimal.
    static std::string DisplayText(const TField& field, const TValue& value);
    // The text of the field of a column in row (1-based).
    std::string CellText(int column, std::int64_t row);
    // Whether the cell holds no value (shown greyed as "(null)", unlike '').
    bool CellIsNull(int column, std::int64_t row);
    std::string HeaderText(int column) const;

    // A column painted blue (selected), or its normal colour.
    void SetColumnColor(int column, std::optional<QColor> color);
    void ResetColumnColors();
    bool ColumnColored(int column) const;
    bool NullCell(const QModelIndex& index) const;

    // Navigation and editing of the data set (navigator, grid, window).
    void MoveTo(std::int64_t recNo);
    void First();
    void Prior();
    void Next();
    void Last();
    void Insert();
    void Delete();
    void Edit();
    void Post();
    void Cancel();
    // Raises the data set's error outside edit or insert state.
    void SetFieldText(int column, const std::string& text);
    // Shows the rows the data set has read since (a copy read them all).
    void CatchUp();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The current record or the data set's state changed.
    void StateChanged();

private:
    // Catches up with rows the data set read or dropped on its own.
    void SyncRows(bool structural);

    TDataSet* dataSet_ = nullptr;
    std::vector<int> fields_;  // field index per column
    std::vector<bool> colored_;
    int rows_ = 0;
};

class TPanDBGrid;

// What the grid's copy command copies: a column, a row, a cell or everything.
class TDBGridSelectOptions {
public:
    enum TKind : std::uint8_t { skNone = 0, skColumn = 1, skRow = 2, skCell = 3, skAll = 4 };

    explicit TDBGridSelectOptions(TPanDBGrid* grid = nullptr) : grid_(grid) {}
    void SetGrid(TPanDBGrid* grid) { grid_ = grid; }

    TKind Kind() const { return kind_; }
    std::int32_t Column() const { return column_; }
    std::int32_t Row() const { return row_; }

    void ResetColumnColors();
    void SelectColumn(std::int32_t index);
    void SelectRow(std::int32_t row);
    void SelectCell(std::int32_t column, std::int32_t row);
    void SelectAll();

    // The text of the selection; nothing without a selection or without rows.
    std::optional<std::string> SelectionText();
    // Puts it on the clipboard; the clipboard stays as it was when there is nothing.
    void Copy();
    std::optional<std::string> CopyColumn();
    std::optional<std::string> CopyRow();
    std::optional<std::string> CopyCell();
    std::optional<std::string> CopyAll();

private:
    TPanDBGrid* grid_;
    TKind kind_ = skNone;
    std::int32_t column_ = -1;
    std::int32_t row_ = -1;
};

// The SQL window's result grid: record numbers in the vertical header, whose
// width only grows, and a selection that copies as tab-separated text.
class TPanDBGrid : public QTableView {
    Q_OBJECT

public:
    explicit TPanDBGrid(QWidget* parent = nullptr);
    ~TPanDBGrid() override;

    TDataSetModel* Model() const { return model_; }
    TDBGridSelectOptions& SelectOptions() { return select_; }
    void CopySelection() { select_.Copy(); }

    // The number of digits of the record being drawn times the font's size.
    int RecordNumberWidth() const;
    // Algorithm of the record numbers: the record being drawn, and the
    // indicator widened when its number needs more room.
    void NoteRecordNumber(std::int64_t recNo);
    int IndicatorWidth() const { return indicatorWidth_; }
    // The data set's current record, 1-based; 0 when there is none.
    std::int64_t CurrentRecNo() const;
    // The grid column of the current cell; -1 when there is none.
    int SelectedColumn() const;
    // Makes the data set's current record the view's current row.
    void ShowCurrentRecord();
    // Reads a first screen of rows (at least 50) after the data set opened.
    void FetchFirstScreen();
    // Columns wider than the limit are cut to it.
    void LimitColumnWidths(int limit);

signals:
    // A data cell was clicked (after the current record moved to it).
    void CellClicked(int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid as Tab and Shift+Tab do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyIndicatorWidth();
    void UpdateFetchCount();

    TDataSetModel* model_;
    TDBGridSelectOptions select_;
    std::int64_t recordNumber_ = 0;
    int indicatorWidth_ = 30;
    bool widthQueued_ = false;
};

}  // namespace qm
