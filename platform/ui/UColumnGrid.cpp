/*
 * Shows a table whose cells are stored by column: a TGridColumn keeps either texts or numbers, as
 * its kind requires, with one entry per row. TColumnGridModel holds no cells; it reads and writes
 * through the grid and announces the rows to the view in portions, counted by fetched_.
 * TColumnGridDelegate supplies combo box editors and draws buttons in cells. A user's edit runs
 * from the delegate through setData to the grid's setters and ends with cellEdited, which the
 * setters alone do not emit. Row changes must keep the columns' vectors, rows_ and fetched_ in
 * step.
 */
#include "platform/ui/UColumnGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/UStringGrid.h"

namespace qm {

// --- TGridColumn

TGridColumn::TGridColumn(TColumnGrid* grid, TGridColumnKind kind, int index)
    : QObject(grid), grid_(grid), kind_(kind), index_(index) {}

// Tells which vector a column uses: texts_ when true, numbers_ for List, Check and Image. Only
// that one is sized to the row count, so code must ask this before it indexes either.
bool TGridColumn::holdsText() const {
    return kind_ == TGridColumnKind::Text || kind_ == TGridColumnKind::Combo || kind_ == TGridColumnKind::Button;
}

void TGridColumn::setHeader(const QString& header) {
    header_ = header;
    emit grid_->model_->headerDataChanged(Qt::Horizontal, index_, index_);
}

void TGridColumn::setWidth(int width) {
    width_ = qMax(0, width);
    grid_->columnChanged(this);
}

void TGridColumn::setVisible(bool visible) {
    visible_ = visible;
    grid_->columnChanged(this);
}

void TGridColumn::setItems(const QStringList& items) {
    items_ = items;
    // List cells store positions in items_, so a new list changes what they show and the announced
    // rows are redrawn. With no row announced there is no valid index to report.
    if (const int shown = grid_->model_->fetched_; shown > 0)
        emit grid_->model_->dataChanged(grid_->model_->index(0, index_), grid_->model_->index(shown - 1, index_));
}

// Gives the position of the item, appending it when it is not there yet; the comparison is
// case-sensitive. Positions already stored keep their items, so dataChanged is not raised as in
// setItems.
int TGridColumn::addItem(const QString& item) {
    const qsizetype found = items_.indexOf(item);
    if (found >= 0) return static_cast<int>(found);
    items_ << item;
    return static_cast<int>(items_.size() - 1);
}

// --- TColumnGridModel

TColumnGridModel::TColumnGridModel(TColumnGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

// Counts the rows announced to the view, which may be far fewer than rows_. A valid parent has no
// rows, as a table is not a tree.
int TColumnGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fetched_; }

bool TColumnGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && fetched_ < grid_->rows_;
}

void TColumnGridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    const int count = qMin(FetchSize, grid_->rows_ - fetched_);
    // Both ends are inclusive. Taking a FetchSize of 100 as an example, a grid of 250 rows with
    // 200 announced adds 50 here: rows 200 to 249.
    beginInsertRows({}, fetched_, fetched_ + count - 1);
    fetched_ += count;
    endInsertRows();
}

int TColumnGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_->columnCount();
}

QVariant TColumnGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TGridColumn& column = *grid_->columns_[static_cast<std::size_t>(index.column())];
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Texts serve both roles alike. A List cell gives its item's position for editing and
            // the item's text for display; Check and Image cells have no text to show.
            if (column.holdsText()) return grid_->cellText(index.column(), row);
            if (column.kind() == TGridColumnKind::List)
                return role == Qt::EditRole ? QVariant(grid_->cellNumber(index.column(), row))
                                            : QVariant(grid_->cellText(index.column(), row));
            return {};
        case Qt::CheckStateRole:
            if (column.kind() != TGridColumnKind::Check) return {};
            return grid_->isChecked(index.column(), row) ? Qt::Checked : Qt::Unchecked;
        case Qt::ForegroundRole:
            // The callback is optional and may decline a cell by returning no colour, which leaves
            // the view's usual one.
            if (grid_->cellFontColor_)
                if (const std::optional<QColor> color = grid_->cellFontColor_(index.column(), row)) return *color;
            return {};
        default:
            return {};
    }
}

bool TColumnGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const TGridColumn& column = *grid_->columns_[static_cast<std::size_t>(index.column())];
    if (role == Qt::CheckStateRole && column.kind() == TGridColumnKind::Check) {
        grid_->setChecked(index.column(), index.row(), value.toInt() == Qt::Checked);
    } else if (role == Qt::EditRole && column.holdsText()) {
        grid_->setCellText(index.column(), index.row(), value.toString());
    } else if (role == Qt::EditRole && column.kind() == TGridColumnKind::List) {
        grid_->setCellNumber(index.column(), index.row(), value.toInt());
    } else {
        return false;
    }
    // The setter has stored the value by now, so a handler of this signal already reads the new
    // one. A role that does not fit the column's kind has returned false above and is not
    // reported.
    emit grid_->cellEdited(index.column(), index.row());
    return true;
}

QVariant TColumnGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Goes through shownHeader, not the column's own header, so that the line break of a wrapped
    // header reaches the header view.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < grid_->columnCount())
        return grid_->shownHeader(section);
    return {};
}

Qt::ItemFlags TColumnGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid()) return result;
    const TGridColumn& column = *grid_->columns_[static_cast<std::size_t>(index.column())];
    // Withholds editing only: the cells can still be selected, and editorEvent reports a Button's
    // click without asking for readOnly.
    if (column.readOnly()) return result;
    switch (column.kind()) {
        case TGridColumnKind::Check: return result | Qt::ItemIsUserCheckable;
        case TGridColumnKind::Text:
        case TGridColumnKind::List:
        case TGridColumnKind::Combo:
        case TGridColumnKind::Button: return result | Qt::ItemIsEditable;
        case TGridColumnKind::Image: return result;
    }
    return result;
}

// --- TColumnGridDelegate

TColumnGridDelegate::TColumnGridDelegate(TColumnGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* TColumnGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const TGridColumn& column = *grid_->column(index.column());
    if (column.kind() != TGridColumnKind::List && column.kind() != TGridColumnKind::Combo)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->addItems(column.items());
    // Both kinds drop down the column's items, but only Combo accepts text that is not among them.
    combo->setEditable(column.kind() == TGridColumnKind::Combo);
    return combo;
}

void TColumnGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setEditorData(editor, index);
    // A List cell of -1 leaves the box with nothing selected.
    if (grid_->column(index.column())->kind() == TGridColumnKind::List)
        combo->setCurrentIndex(grid_->cellNumber(index.column(), index.row()));
    else
        combo->setCurrentText(grid_->cellText(index.column(), index.row()));
}

void TColumnGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setModelData(editor, model, index);
    // Written through the model rather than the grid's setters, since it is setData that emits
    // cellEdited.
    if (grid_->column(index.column())->kind() == TGridColumnKind::List)
        model->setData(index, combo->currentIndex(), Qt::EditRole);
    else
        model->setData(index, combo->currentText(), Qt::EditRole);
}

// Used for painting and for hit testing, so the area that reacts is the one drawn. QRect's right()
// is the last pixel inside: a cell from x 0 and 100 wide has right() 99, which puts the button at
// x 78 with width 21 and leaves pixel 99 free. A cell narrower than 22 gives its whole width less
// one pixel.
QRect TColumnGridDelegate::ButtonRect(const QRect& cell) {
    const int width = qMin(22, cell.width());
    return {cell.right() - width + 1, cell.top() + 1, width - 1, cell.height() - 2};
}

void TColumnGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const TGridColumn& column = *grid_->column(index.column());
    if (column.kind() != TGridColumnKind::Button) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem textOption = option;
    // The text gets a copy of the option that ends just before the button, so a long text does not
    // run under it.
    textOption.rect.setRight(ButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, textOption, index);
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = column.buttonText();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

bool TColumnGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (grid_->column(index.column())->kind() == TGridColumnKind::Button &&
        event->type() == QEvent::MouseButtonRelease &&
        ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit grid_->buttonClicked(index.column(), index.row());
        // True marks the release as handled, so the click on the button does not also open the
        // cell's text editor.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- TColumnGrid

void TColumnGrid::keyPressEvent(QKeyEvent* event) {
    // A nonzero direction moves the focus out of the grid, forward when positive, before the table
    // view can use the key itself.
    if (const int direction = CtrlTabDirection(event)) {
        focusNextPrevChild(direction > 0);
        return;
    }
    QTableView::keyPressEvent(event);
}

TColumnGrid::TColumnGrid(QWidget* parent) : QTableView(parent), model_(new TColumnGridModel(this)) {
    setModel(model_);
    setItemDelegate(new TColumnGridDelegate(this));
    setTabKeyNavigation(false);  // Tab goes on to the next control
    verticalHeader()->hide();
    // Fixed row heights keep a grid of a million rows as quick as a small one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing a character does not start an edit; that takes a click on a selected cell, a double
    // click or the platform's edit key.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
}

TGridColumn* TColumnGrid::addColumn(TGridColumnKind kind, const QString& name, const QString& header, int width) {
    const int index = columnCount();
    model_->beginInsertColumns({}, index, index);
    auto* column = new TGridColumn(this, kind, index);
    column->setObjectName(name);
    column->header_ = header;
    column->width_ = width;
    // Sized to the present row count, so columns can also be added to a grid that already has
    // rows. List cells start at -1, meaning no item, and Check and Image cells at 0.
    if (column->holdsText())
        column->texts_.resize(static_cast<std::size_t>(rows_));
    else
        column->numbers_.resize(static_cast<std::size_t>(rows_), kind == TGridColumnKind::List ? -1 : 0);
    // The column's index_ has to equal its place in this vector, as the model and the grid use one
    // for the other.
    columns_.push_back(column);
    model_->endInsertColumns();
    // Width and visibility can be applied only now: before endInsertColumns the header has no
    // section for this column.
    columnChanged(column);
    return column;
}

void TColumnGrid::setFitColumns(bool fit) {
    // Set first because columnChanged depends on it: it leaves widths alone while fit_ is true,
    // and once it is false the last loop restores each column's own width_.
    fit_ = fit;
    // The stretched last column never gets narrower than the width it had:
    // start from the headers' own widths.
    if (fit)
        for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, horizontalHeader()->sectionSizeHint(c));
    horizontalHeader()->setSectionResizeMode(fit ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(fit);
    wrapped_.clear();
    if (fit)
        fitHeaders();
    else
        for (TGridColumn* column : columns_) columnChanged(column);
}

QString TColumnGrid::shownHeader(int col) const {
    const QString header = columns_[static_cast<std::size_t>(col)]->header();
    // wrapped_ is empty until fitHeaders has run and shorter than columns_ when a column was added
    // since; such headers are shown on one line.
    if (static_cast<std::size_t>(col) >= wrapped_.size() || !wrapped_[static_cast<std::size_t>(col)])
        return header;
    // At the blank nearest the middle.
    int best = -1;
    // "Last used at" has 12 characters, so the middle is 6. The blanks at 4 and 9 are 2 and 3
    // away, and the header becomes "Last" above "used at". On a tie the earlier blank stays, and a
    // header without blanks is left whole.
    for (int i = 0; i < header.size(); ++i)
        if (header[i] == QLatin1Char(' ') &&
            (best < 0 || qAbs(i - header.size() / 2) < qAbs(best - header.size() / 2)))
            best = i;
    return best < 0 ? header : header.left(best) + QLatin1Char('\n') + header.mid(best + 1);
}

void TColumnGrid::fitHeaders() {
    QHeaderView* header = horizontalHeader();
    // Adds up what the visible columns need, each the wider of its contents and its header. It is
    // measured anew before each wrap, because a wrapped header needs less.
    auto total = [&] {
        int sum = 0;
        for (int c = 0; c < columnCount(); ++c)
            if (!isColumnHidden(c)) sum += qMax(sizeHintForColumn(c), header->sectionSizeHint(c));
        return sum;
    };
    // All headers go back to one line before measuring, so a grid that has become wider loses the
    // wraps it no longer needs.
    wrapped_.assign(columns_.size(), false);
    emit model_->headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
    // The widest headers wrap first.
    std::vector<int> order;
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c) && columns_[static_cast<std::size_t>(c)]->header().contains(QLatin1Char(' ')))
            order.push_back(c);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return header->sectionSizeHint(a) > header->sectionSizeHint(b); });
    for (int c : order) {
        // Take headers of 120, 90 and 60 pixels over narrower contents in a viewport of 250. They
        // need 270, so the widest is wrapped; if that brings it down to 70, the sum is 220 and the
        // others stay on one line.
        if (total() <= viewport()->width()) break;
        wrapped_[static_cast<std::size_t>(c)] = true;
        emit model_->headerDataChanged(Qt::Horizontal, c, c);
    }
}

void TColumnGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The wraps depend on the viewport's width, so they are worked out again after each resize.
    if (fit_) fitHeaders();
}

TGridColumn* TColumnGrid::column(int index) const {
    return index >= 0 && index < columnCount() ? columns_[static_cast<std::size_t>(index)] : nullptr;
}

TGridColumn* TColumnGrid::columnByName(const QString& name) const {
    // The name is the QObject name given in addColumn; the first match wins, and case does not
    // matter.
    for (TGridColumn* column : columns_)
        if (column->objectName().compare(name, Qt::CaseInsensitive) == 0) return column;
    return nullptr;
}

// Resizes the storage, but tells the view only what concerns announced rows. Taking a FetchSize of
// 100 as an example: growing from 0 to 250 rows inserts rows 0 to 99; growing on to 300 announces
// nothing; shrinking to 40 then removes rows 40 to 99.
void TColumnGrid::setRowCount(int count) {
    count = qMax(0, count);
    if (count == rows_) return;
    int& fetched = model_->fetched_;
    const bool removesShown = count < fetched;
    // Must come before the vectors shrink, as the view may still look at the old rows while it is
    // being told.
    if (removesShown) model_->beginRemoveRows({}, count, fetched - 1);
    for (TGridColumn* column : columns_) {
        if (column->holdsText())
            column->texts_.resize(static_cast<std::size_t>(count));
        else
            column->numbers_.resize(static_cast<std::size_t>(count), column->kind_ == TGridColumnKind::List ? -1 : 0);
    }
    rows_ = count;
    if (removesShown) {
        fetched = count;
        model_->endRemoveRows();
    } else if (const int shown = qMin(count, TColumnGridModel::FetchSize); shown > fetched) {
        // The first rows are shown at once; the rest when the view asks.
        model_->beginInsertRows({}, fetched, shown - 1);
        fetched = shown;
        model_->endInsertRows();
    }
}

int TColumnGrid::addRow() {
    // Once FetchSize rows or more are announced, the new row stays unknown to the view until it
    // fetches more or setSelectedRow asks for the row.
    setRowCount(rows_ + 1);
    return rows_ - 1;
}

void TColumnGrid::deleteRow(int row) {
    if (row < 0 || row >= rows_) return;
    // A row past fetched_ was never announced, so it goes without a signal. For an announced row
    // fetched_ falls together with rows_, which keeps it from exceeding them.
    const bool shown = row < model_->fetched_;
    if (shown) model_->beginRemoveRows({}, row, row);
    for (TGridColumn* column : columns_) {
        if (column->holdsText())
            column->texts_.erase(column->texts_.begin() + row);
        else
            column->numbers_.erase(column->numbers_.begin() + row);
    }
    --rows_;
    if (shown) {
        --model_->fetched_;
        model_->endRemoveRows();
    }
}

// Checks against rows_, not fetched_, so code can read and write rows that the view has not been
// told of.
bool TColumnGrid::validCell(int col, int row) const { return col >= 0 && col < columnCount() && row >= 0 && row < rows_; }

QString TColumnGrid::cellText(int col, int row) const {
    if (!validCell(col, row)) return {};
    const TGridColumn& column = *columns_[static_cast<std::size_t>(col)];
    if (column.holdsText()) return column.texts_[static_cast<std::size_t>(row)];
    // For List this is a position in items_, and one outside the list, -1 included, reads as empty
    // text. Other numbers come out as digits.
    const int number = column.numbers_[static_cast<std::size_t>(row)];
    if (column.kind_ == TGridColumnKind::List)
        return number >= 0 && number < column.items_.size() ? column.items_[number] : QString();
    return QString::number(number);
}

void TColumnGrid::setCellText(int col, int row, const QString& text) {
    if (!validCell(col, row)) return;
    // A List cell stores the text's position: with the items A, B and C, "B" stores 1 and a text
    // not in the list stores -1. For Check and Image the text is read as a number, and one that is
    // not a number stores 0.
    TGridColumn& column = *columns_[static_cast<std::size_t>(col)];
    if (column.holdsText())
        column.texts_[static_cast<std::size_t>(row)] = text;
    else if (column.kind_ == TGridColumnKind::List)
        column.numbers_[static_cast<std::size_t>(row)] = static_cast<int>(column.items_.indexOf(text));
    else
        column.numbers_[static_cast<std::size_t>(row)] = text.toInt();
    cellChanged(col, row);
}

int TColumnGrid::cellNumber(int col, int row) const {
    // Outside the grid the answer is the value of an unset cell: -1 in a List column, 0 otherwise.
    if (!validCell(col, row)) return col >= 0 && col < columnCount() && column(col)->kind_ == TGridColumnKind::List ? -1 : 0;
    const TGridColumn& column = *columns_[static_cast<std::size_t>(col)];
    if (column.holdsText()) return column.texts_[static_cast<std::size_t>(row)].toInt();
    return column.numbers_[static_cast<std::size_t>(row)];
}

void TColumnGrid::setCellNumber(int col, int row, int number) {
    if (!validCell(col, row)) return;
    TGridColumn& column = *columns_[static_cast<std::size_t>(col)];
    // A number put into a List cell is not checked against items_; cellText shows a position
    // outside them as empty.
    if (column.holdsText())
        column.texts_[static_cast<std::size_t>(row)] = QString::number(number);
    else
        column.numbers_[static_cast<std::size_t>(row)] = number;
    cellChanged(col, row);
}

int TColumnGrid::selectedRow() const {
    // Uses the view's current cell rather than its selection; -1 when there is none.
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TColumnGrid::setSelectedRow(int row) {
    // A row not yet announced has no model index, so portions are fetched until it is covered. The
    // check makes that loop end: row is below rows_, and each fetch before that point adds at
    // least one row.
    if (row < 0 || row >= rows_ || columns_.empty()) return;
    while (row >= model_->fetched_) model_->fetchMore({});
    // The current cell goes to the first visible column; when all are hidden, the last one is
    // taken.
    int col = 0;
    while (col + 1 < columnCount() && isColumnHidden(col)) ++col;
    const QModelIndex index = model_->index(row, col);
    setCurrentIndex(index);
    scrollTo(index);
}

void TColumnGrid::columnChanged(TGridColumn* column) {
    setColumnHidden(column->index_, !column->visible_);
    // A hidden column's width waits in width_ until setVisible comes through here again. In fit
    // mode the contents decide the width instead.
    if (column->visible_ && !fit_) setColumnWidth(column->index_, column->width_);
}

void TColumnGrid::cellChanged(int col, int row) {
    if (row >= model_->fetched_) return;  // the view has not seen it yet
    const QModelIndex index = model_->index(row, col);
    emit model_->dataChanged(index, index);
}

}  // namespace qm
