#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

class TColumnGrid;

// What a column's cells hold and how they are edited: a check box, a text, an
// index into the column's items (list), a text chosen from or typed over the
// items (combo), a text with a "..." button, an image number.
enum class TGridColumnKind { Check, Text, List, Combo, Button, Image };

// One column of a column grid, found by its object name ("clmInclude") like
// any control of a page. It keeps the values of its cells.
class TGridColumn : public QObject {
    Q_OBJECT
public:
    TGridColumnKind kind() const { return kind_; }
    int index() const { return index_; }
    QString header() const { return header_; }
    void setHeader(const QString& header);
    int width() const { return width_; }
    void setWidth(int width);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    // The choices of a list or combo column.
    const QStringList& items() const { return items_; }
    void setItems(const QStringList& items);
    // The item's index, added at the end when missing.
    int addItem(const QString& item);
    QString buttonText() const { return buttonText_; }
    void setButtonText(const QString& text) { buttonText_ = text; }

private:
    friend class TColumnGrid;
    friend class TColumnGridModel;
    TGridColumn(TColumnGrid* grid, TGridColumnKind kind, int index);
    bool holdsText() const;

    TColumnGrid* grid_;
    TGridColumnKind kind_;
    int index_;
    QString header_;
    int width_ = 80;
    bool visible_ = true;
    bool readOnly_ = false;
    QStringList items_;
    QString buttonText_ = QStringLiteral("...");
    // One value per row: texts for text, combo and button columns, numbers
    // for check (0 or 1), list (index, -1 none) and image columns.
    std::vector<QString> texts_;
    std::vector<int> numbers_;
};

// The rows of a column grid as the view sees them: the first thousand, then
// a thousand more whenever the view scrolls to the end, so a grid of a
// million rows opens as fast as a small one. Edits made in the view are
// reported by the grid's cellEdited.
class TColumnGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchSize = 1000;

    explicit TColumnGridModel(TColumnGrid* grid);

    // The rows the view has fetched so far.
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class TColumnGrid;
    friend class TGridColumn;
    TColumnGrid* grid_;
    int fetched_ = 0;
};

// Paints button cells and edits list and combo cells with one combo box at a time.
class TColumnGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TColumnGridDelegate(TColumnGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    static QRect ButtonRect(const QRect& cell);
    TColumnGrid* grid_;
};

// A grid of typed columns over a model, as the column grids of the original
// platform: rows hold no widgets, so a million of them cost only their values.
// Cells are addressed as (column, row) from 0; setting a value from code
// reports no edit.
class TColumnGrid : public QTableView {
    Q_OBJECT
public:
    explicit TColumnGrid(QWidget* parent = nullptr);

    TGridColumn* addColumn(TGridColumnKind kind, const QString& name, const QString& header, int width = 80);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    TGridColumn* column(int index) const;
    TGridColumn* columnByName(const QString& name) const;

    // All rows, also those the view has not fetched yet.
    int rowCount() const { return rows_; }
    // Appends empty rows or removes rows from the end.
    void setRowCount(int count);
    int addRow();
    void deleteRow(int row);
    void clearRows() { setRowCount(0); }

    QString cellText(int col, int row) const;
    void setCellText(int col, int row, const QString& text);
    bool isChecked(int col, int row) const { return cellNumber(col, row) != 0; }
    void setChecked(int col, int row, bool checked) { setCellNumber(col, row, checked ? 1 : 0); }
    // List and image columns: the number of the cell (-1 for none in a list).
    int cellNumber(int col, int row) const;
    void setCellNumber(int col, int row, int number);

    // Columns as wide as their header and their cells, the last one taking the
    // free width; the widths given to the columns are then ignored. When they
    // do not fit the grid's width, headers of several words take two lines.
    void setFitColumns(bool fit);
    // The header as the grid shows it: wrapped onto two lines or not.
    QString shownHeader(int col) const;

    // The current row, -1 for none; setting it scrolls it into view.
    int selectedRow() const;
    void setSelectedRow(int row);

    // The font colour of a cell, asked when it is painted; nothing for the default.
    using TCellColor = std::function<std::optional<QColor>(int col, int row)>;
    void setCellFontColor(TCellColor color) { cellFontColor_ = std::move(color); }
    const TCellColor& cellFontColor() const { return cellFontColor_; }

signals:
    // A cell was changed by the user.
    void cellEdited(int col, int row);
    // The "..." button of a button cell was pressed.
    void buttonClicked(int col, int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TGridColumn;
    // Fit mode: wraps headers until the columns fit the width, or all that can are wrapped.
    void fitHeaders();
    friend class TColumnGridModel;
    friend class TColumnGridDelegate;
    bool validCell(int col, int row) const;
    void columnChanged(TGridColumn* column);
    void cellChanged(int col, int row);

    TColumnGridModel* model_;
    std::vector<TGridColumn*> columns_;  // children of the grid
    int rows_ = 0;
    TCellColor cellFontColor_;
    bool fit_ = false;
    std::vector<bool> wrapped_;  // by column, in fit mode
};

}  // namespace qm
