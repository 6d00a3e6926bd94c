/*
 * Shows a data set in a table view and copies parts of it as text. The model maps grid columns to
 * visible fields and grid rows to the records read so far; view rows count from 0 and records from
 * 1, so crossing over adds or takes 1. A move in the view runs through currentChanged to the
 * model's MoveTo, which moves the data set, brings the row count up to date and emits
 * StateChanged. That signal leads back to ShowCurrentRecord, and the round ends once view and data
 * set agree. The select options remember what was clicked last and read its text from the model,
 * not from the view.
 */
#include "app/ui/UPanDBGrid.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

namespace {

// Cells show at most this much of a long text; copies take all of it.
constexpr std::size_t kShownChars = 2000;

// The vertical header: each record number it paints may widen it.
class TRecordNumberHeader : public QHeaderView {
public:
    explicit TRecordNumberHeader(TPanDBGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
        // A QHeaderView made by hand is not clickable by default; without this sectionClicked
        // would not come and a row could not be selected here.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    // Runs inside a paint, so NoteRecordNumber may only queue a change of width, not make it.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        grid_->NoteRecordNumber(logicalIndex + 1);
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

private:
    TPanDBGrid* grid_;
};

// Counts the digits without a sign, at least 1: 1234 is divided to 123, 12 and 1, which gives 4,
// and 0 gives 1.
int Digits(std::int64_t n) {
    int digits = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
    return digits;
}

}  // namespace

// ---- TDataSetModel ----

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only the pointer is kept, so the data set must outlive its use here or be replaced by null
// first.
void TDataSetModel::SetDataSet(TDataSet* dataSet) {
    dataSet_ = dataSet;
    Reset();
}

// Rebuilds the column map, drops the column colours and takes over the row count. Hidden fields
// get no column: with fields 0, 1 and 2 and field 1 hidden, fields_ is {0, 2} and column 1 shows
// field 2. A change of a field's visibility therefore shows only after the next call.
void TDataSetModel::Reset() {
    beginResetModel();
    fields_.clear();
    if (IsOpen())
        for (std::size_t i = 0; i < dataSet_->FieldCount(); ++i)
            if (dataSet_->Fields(i).Visible) fields_.push_back(static_cast<int>(i));
    colored_.assign(fields_.size(), false);
    // rows_ is the count the view has been told of, not a live one; it may change only between the
    // matching begin and end calls.
    rows_ = IsOpen() ? static_cast<int>(dataSet_->RowsRead()) : 0;
    endResetModel();
    emit StateChanged();
}

int TDataSetModel::FieldOf(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : -1;
}

std::string TDataSetModel::DisplayText(const TField& field, const TValue& value) {
    if (value.Kind() == TValueKind::Bytes) return UStringUtil::BytesToHex(value.AsBytes());
    return field.TextOf(value);
}

std::string TDataSetModel::CellText(int column, std::int64_t row) {
    const int field = FieldOf(column);
    if (field < 0 || !IsOpen()) return std::string();
    const std::vector<TValue>& values = dataSet_->RowValues(row);
    return DisplayText(dataSet_->Fields(field), values.at(field));
}

// data() is const while reading a row is not, hence the cast. A read that fails counts as not
// null, so painting goes on.
bool TDataSetModel::NullCell(const QModelIndex& index) const {
    try {
        return const_cast<TDataSetModel*>(this)->CellIsNull(index.column(), index.row() + 1);
    } catch (const std::exception&) {
        return false;
    }
}

bool TDataSetModel::CellIsNull(int column, std::int64_t row) {
    const int field = FieldOf(column);
    return field >= 0 && IsOpen() && dataSet_->RowValues(row).at(field).IsNull();
}

std::string TDataSetModel::HeaderText(int column) const {
    const int field = FieldOf(column);
    return field < 0 ? std::string() : dataSet_->Fields(field).Name;
}

// Only whether the column has a colour is kept, not which one: data() paints each marked column
// blue with white text.
void TDataSetModel::SetColumnColor(int column, std::optional<QColor> color) {
    if (column < 0 || column >= static_cast<int>(colored_.size())) return;
    colored_[column] = color.has_value();
    if (rows_ > 0) emit dataChanged(index(0, column), index(rows_ - 1, column), {Qt::BackgroundRole});
}

// Leaves early when no column is marked, so that an ordinary cell click does not repaint the whole
// grid.
void TDataSetModel::ResetColumnColors() {
    if (std::find(colored_.begin(), colored_.end(), true) == colored_.end()) return;
    colored_.assign(colored_.size(), false);
    if (rows_ > 0 && !fields_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::BackgroundRole});
}

bool TDataSetModel::ColumnColored(int column) const {
    return column >= 0 && column < static_cast<int>(colored_.size()) && colored_[column];
}

// Structural means that rows may have gone or shifted, and the view is rebuilt. Otherwise new rows
// are added at the end: with rows_ at 100 and 200 rows read, rows 100 to 199 are inserted. With no
// new rows the existing ones are repainted for changed values. This second way never lowers rows_,
// so a caller that may have lost a row must pass true.
void TDataSetModel::SyncRows(bool structural) {
    const int rows = IsOpen() ? static_cast<int>(dataSet_->RowsRead()) : 0;
    if (structural) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows_ > 0 && !fields_.empty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }
    // Emitted after the rows are in place, because ShowCurrentRecord ignores a record beyond the
    // row count.
    emit StateChanged();
}

void TDataSetModel::CatchUp() {
    SyncRows(false);
}

// Rows are synced even when the record stays the same, which is how Last shows the rows it has
// just read.
void TDataSetModel::MoveTo(std::int64_t recNo) {
    if (!IsOpen()) return;
    if (recNo != dataSet_->RecNo()) dataSet_->MoveTo(recNo);
    SyncRows(false);
}

void TDataSetModel::First() { MoveTo(1); }

// Stops at the first record: from record 1 the 0 is raised to 1. Without a data set MoveTo returns
// at once.
void TDataSetModel::Prior() { MoveTo(std::max<std::int64_t>(dataSet_ ? dataSet_->RecNo() - 1 : 1, 1)); }

void TDataSetModel::Next() {
    if (IsOpen()) MoveTo(dataSet_->RecNo() + 1);
}

// Reads everything first, since only then is RowsRead the number of the last record. On a large
// result this can take long.
void TDataSetModel::Last() {
    if (!IsOpen()) return;
    dataSet_->ReadTo(INT32_MAX);
    MoveTo(dataSet_->RowsRead());
}

void TDataSetModel::Insert() {
    if (!IsOpen()) return;
    dataSet_->Insert();
    SyncRows(true);
}

void TDataSetModel::Delete() {
    if (!IsOpen()) return;
    dataSet_->Delete();
    SyncRows(true);
}

// Rebuilds the view only if the row count no longer matches; otherwise a repaint is enough.
void TDataSetModel::Edit() {
    if (!IsOpen()) return;
    dataSet_->Edit();
    SyncRows(rows_ != dataSet_->RowsRead());
}

void TDataSetModel::Post() {
    if (!IsOpen()) return;
    dataSet_->Post();
    SyncRows(false);
}

void TDataSetModel::Cancel() {
    if (!IsOpen()) return;
    // Taken before Cancel changes the state: a cancelled insert can take its row away and needs
    // the rebuild.
    const bool inserting = dataSet_->State() == TDataSetState::dsInsert;
    dataSet_->Cancel();
    SyncRows(inserting);
}

// Writes to the current record, so the caller moves there first. Empty text is stored as a default
// TValue, not as an empty text value.
void TDataSetModel::SetFieldText(int column, const std::string& text) {
    if (!IsOpen()) return;
    const int field = FieldOf(column);
    if (field < 0) return;
    dataSet_->SetFieldValue(static_cast<std::size_t>(field), text.empty() ? TValue() : TValue::Text(text));
    SyncRows(false);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsOpen() || index.row() >= rows_) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // The editor gets the whole text, without "(null)" or the cut, because what it holds
            // is written back by setData. A failed read leaves the cell blank rather than throwing
            // into Qt's painting.
            try {
                auto* self = const_cast<TDataSetModel*>(this);
                if (role == Qt::DisplayRole && self->CellIsNull(index.column(), index.row() + 1))
                    return QStringLiteral("(null)");
                std::string text = self->CellText(index.column(), index.row() + 1);
                // A text of 2500 chars shows its first 2000 and three dots.
                if (role == Qt::DisplayRole && text.size() > kShownChars) text = text.substr(0, kShownChars) + "...";
                return ToQ(text);
            } catch (const std::exception&) {
                return {};
            }
        }
        case Qt::BackgroundRole:
            if (ColumnColored(index.column())) return QColor(Qt::blue);
            return {};
        case Qt::ForegroundRole:
            // The selection goes before the null grey, which would be hard to read on blue.
            if (ColumnColored(index.column())) return QColor(Qt::white);
            if (NullCell(index)) return QColor(Qt::gray);
            return {};
        case Qt::FontRole:
            if (NullCell(index)) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        default: return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    return ToQ(HeaderText(section));
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const int field = FieldOf(index.column());
    if (IsOpen() && field >= 0 && dataSet_->CanModify() && !dataSet_->Fields(field).ReadOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// The order matters: the move comes first because SetFieldText writes to the current record, and
// Edit is called only from browse state so that a running edit or insert goes on. done is set last
// and is true only when each step went through.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !IsOpen()) return false;
    bool done = false;
    RunGuarded([&] {
        MoveTo(index.row() + 1);
        if (dataSet_->State() == TDataSetState::dsBrowse) Edit();
        SetFieldText(index.column(), FromQ(value.toString()));
        done = true;
    });
    return done;
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
    // While another window's work uses the connection, rows wait for the next scroll.
    return !parent.isValid() && IsOpen() && !dataSet_->AllRead() && !dataSet_->ConnectionBusy();
}

// Reads up to a record number, not a number of rows: with 100 rows shown and a FetchCount of 100
// it reads to record 200. At least one more row is asked for, or scrolling could stall.
void TDataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    RunGuarded([&] { dataSet_->ReadTo(static_cast<std::int64_t>(rows_) + std::max(FetchCount, 1)); });
    SyncRows(false);
}

// ---- TDBGridSelectOptions ----

void TDBGridSelectOptions::ResetColumnColors() {
    grid_->Model()->ResetColumnColors();
}

// The old colours go first so that a single column is blue. The mark lives in the model, apart
// from the view's own selection.
void TDBGridSelectOptions::SelectColumn(std::int32_t index) {
    ResetColumnColors();
    kind_ = skColumn;
    column_ = index;
    row_ = -1;
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->Model()->SetColumnColor(index, QColor(Qt::blue));
}

void TDBGridSelectOptions::SelectRow(std::int32_t row) {
    ResetColumnColors();
    kind_ = skRow;
    column_ = -1;
    row_ = row;
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TDBGridSelectOptions::SelectCell(std::int32_t column, std::int32_t row) {
    ResetColumnColors();
    kind_ = skCell;
    column_ = column;
    row_ = row;
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
}

// The colours need no reset here, since every column turns blue.
void TDBGridSelectOptions::SelectAll() {
    if (kind_ == skAll) return;
    kind_ = skAll;
    column_ = -1;
    row_ = -1;
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (int c = 0; c < grid_->Model()->columnCount(); ++c) grid_->Model()->SetColumnColor(c, QColor(Qt::blue));
}

std::optional<std::string> TDBGridSelectOptions::SelectionText() {
    switch (kind_) {
        case skColumn: return CopyColumn();
        case skRow: return CopyRow();
        case skCell: return CopyCell();
        case skAll: return CopyAll();
        default: return std::nullopt;
    }
}

void TDBGridSelectOptions::Copy() {
    if (const std::optional<std::string> text = SelectionText()) QGuiApplication::clipboard()->setText(ToQ(*text));
}

namespace {

// ReadTo(1) fetches the first record if it was not read yet and tells whether there is one.
bool HasRecords(TDataSetModel& model) {
    return model.IsOpen() && model.DataSet()->ReadTo(1);
}

}  // namespace

// Gives the header and then each record on a line of its own. ReadTo reads on as the loop goes and
// ends it after the last record, so rows not yet scrolled to are copied too.
std::optional<std::string> TDBGridSelectOptions::CopyColumn() {
    TDataSetModel& model = *grid_->Model();
    if (!HasRecords(model) || model.FieldOf(column_) < 0) return std::nullopt;
    std::string text = model.HeaderText(column_) + "\r\n";
    for (std::int64_t row = 1; model.DataSet()->ReadTo(row); ++row) text += model.CellText(column_, row) + "\r\n";
    // The loop read rows behind the view's back; this adds them to it.
    model.CatchUp();
    return text;
}

// Takes the data set's current record, not row_, so the copy follows a record that moved after the
// click. The fields are parted by tabs, with no header and no line end.
std::optional<std::string> TDBGridSelectOptions::CopyRow() {
    TDataSetModel& model = *grid_->Model();
    const std::int64_t current = grid_->CurrentRecNo();
    if (!HasRecords(model) || current < 1) return std::nullopt;
    std::string text;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (c > 0) text += '\t';
        text += model.CellText(c, current);
    }
    return text;
}

// The column is the clicked one, while the row is again the current record.
std::optional<std::string> TDBGridSelectOptions::CopyCell() {
    TDataSetModel& model = *grid_->Model();
    const std::int64_t current = grid_->CurrentRecNo();
    if (!HasRecords(model) || current < 1 || model.FieldOf(column_) < 0) return std::nullopt;
    return model.CellText(column_, current);
}

// Columns A and B with one record 1, 2 give "A\tB\r\n1\t2\r\n".
std::optional<std::string> TDBGridSelectOptions::CopyAll() {
    TDataSetModel& model = *grid_->Model();
    if (!HasRecords(model)) return std::nullopt;
    const int columns = model.columnCount();
    std::string text;
    for (int c = 0; c < columns; ++c) {
        if (c > 0) text += '\t';
        text += model.HeaderText(c);
    }
    text += "\r\n";
    for (std::int64_t row = 1; model.DataSet()->ReadTo(row); ++row) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += '\t';
            text += model.CellText(c, row);
        }
        text += "\r\n";
    }
    model.CatchUp();
    return text;
}

// ---- TPanDBGrid ----

TPanDBGrid::TPanDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this)), select_(this) {
    // Comes before the width, the alignment and the connections below, which would otherwise go to
    // the header it replaces.
    setVerticalHeader(new TRecordNumberHeader(this));
    setModel(model_);
    setTabKeyNavigation(false);  // Tab goes on to the next control
    verticalHeader()->setFixedWidth(indicatorWidth_);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCornerButtonEnabled(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            Guarded([this](int column) { select_.SelectColumn(column); }));
    // The mouse press has already made the row current and currentChanged has moved the data set,
    // so CurrentRecNo is the clicked record here and in the cell handler below.
    connect(verticalHeader(), &QHeaderView::sectionClicked, this,
            Guarded([this](int) { select_.SelectRow(static_cast<std::int32_t>(CurrentRecNo())); }));
    connect(this, &QAbstractItemView::clicked, this, Guarded([this](const QModelIndex& index) {
                select_.SelectCell(index.column(), static_cast<std::int32_t>(CurrentRecNo() - 1));
                emit CellClicked(index.column());
            }));
    // QTableView has no accessor for its corner button, so it is looked up among the children.
    if (auto* corner = findChild<QAbstractButton*>())
        connect(corner, &QAbstractButton::clicked, this, Guarded([this](auto&&...) { select_.SelectAll(); }));
    connect(model_, &TDataSetModel::StateChanged, this, [this] { ShowCurrentRecord(); });
    UpdateFetchCount();
}

TPanDBGrid::~TPanDBGrid() = default;

// pointSize is -1 for a font set in pixels; then the pixel size counts.
int TPanDBGrid::RecordNumberWidth() const {
    const int size = font().pointSize() > 0 ? font().pointSize() : font().pixelSize();
    return Digits(recordNumber_) * size;
}

// With a font size of 9, two digits need 2 * 9 + 11 = 29 and fit the initial 30, while three need
// 38 and widen it. Scrolling back to short numbers does not narrow it. While a change is queued
// only the new width is stored, and the queued call picks it up.
void TPanDBGrid::NoteRecordNumber(std::int64_t recNo) {
    recordNumber_ = recNo;
    const int needed = RecordNumberWidth() + 11;
    if (needed <= indicatorWidth_) return;
    indicatorWidth_ = needed;
    // Not while the header paints: the layout changes once the paint is done.
    if (widthQueued_) return;
    widthQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { ApplyIndicatorWidth(); }, Qt::QueuedConnection);
}

void TPanDBGrid::ApplyIndicatorWidth() {
    // Cleared first, so that later growth can queue a new call.
    widthQueued_ = false;
    verticalHeader()->setFixedWidth(indicatorWidth_);
    // The data move right with it, never under it.
    updateGeometries();
}

std::int64_t TPanDBGrid::CurrentRecNo() const {
    return model_->IsOpen() ? model_->DataSet()->RecNo() : 0;
}

int TPanDBGrid::SelectedColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

// Does nothing for a record the view has no row for yet. The current column is kept, or column 0
// taken when there is none.
void TPanDBGrid::ShowCurrentRecord() {
    const std::int64_t recNo = CurrentRecNo();
    if (recNo < 1 || recNo > model_->rowCount() || model_->columnCount() == 0) return;
    const int column = std::max(currentIndex().column(), 0);
    if (currentIndex().row() == recNo - 1) return;
    // NoUpdate moves the current cell but leaves the selection as it is.
    selectionModel()->setCurrentIndex(model_->index(static_cast<int>(recNo - 1), column),
                                      QItemSelectionModel::NoUpdate);
}

// Carries a move by mouse or keyboard to the data set. The comparison stops the echo when
// ShowCurrentRecord made the change.
void TPanDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid() || current.row() + 1 == CurrentRecNo()) return;
    RunGuarded([&] { model_->MoveTo(current.row() + 1); });
}

// With rows 30 pixels high, a height of 620 gives 21 rows and so the minimum of 100, while 3600
// gives 121.
void TPanDBGrid::UpdateFetchCount() {
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    const int screen = std::max(viewport()->height(), height()) / rowHeight + 1;
    model_->FetchCount = std::max(100, screen);
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
    if (const int direction = CtrlTabDirection(event)) {
        focusNextPrevChild(direction > 0);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TPanDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    UpdateFetchCount();
}

// Reads only while fewer rows than one fetch are shown. The current record is shown last, as its
// row must exist by then.
void TPanDBGrid::FetchFirstScreen() {
    UpdateFetchCount();
    if (model_->canFetchMore(QModelIndex()) && model_->rowCount() < model_->FetchCount) model_->fetchMore(QModelIndex());
    if (CurrentRecNo() >= 1) ShowCurrentRecord();
}

// Fits each column to its contents, then cuts: with a limit of 300 a column of 450 becomes 300 and
// one of 120 stays.
void TPanDBGrid::LimitColumnWidths(int limit) {
    for (int c = 0; c < model_->columnCount(); ++c) {
        resizeColumnToContents(c);
        if (columnWidth(c) > limit) setColumnWidth(c, limit);
    }
}

}  // namespace qm
