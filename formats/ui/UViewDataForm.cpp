/*
 * Shows the rows of an SQL query in a modal grid and reads them in batches as the user moves down.
 * OpenQuery runs the statement on the form's one query object and builds a fresh model over it,
 * which the grid and the navigator then share. The model only refers to the query, so the grid
 * lets go of the model and the model is destroyed before the query is closed or reopened. SetLogon
 * has to come first, as it gives the query its connection.
 */
#include "formats/ui/UViewDataForm.h"

#include <QHeaderView>
#include <QStyle>
#include <QToolButton>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "services/dac/UUniQuery.h"
#include "ui_UViewDataForm.h"

namespace qm {

TQueryRowsModel::TQueryRowsModel(TUniQuery& query, QObject* parent) : QAbstractTableModel(parent), query_(query) {}

// rows_ counts the rows announced to the grid, which can be fewer than the query has read. A valid
// parent is a cell, and cells of a table have no children.
int TQueryRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TQueryRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(query_.FieldCount());
}

QVariant TQueryRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    // Model rows count from 0 and the query's from 1, so the grid's row 0 is asked for as row 1.
    const std::vector<TValue>& row = query_.RowValues(index.row() + 1);
    if (row[column].IsNull()) return {};
    return ToQ(query_.Fields(column).TextOf(row[column]));
}

QVariant TQueryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return ToQ(query_.Fields(static_cast<std::size_t>(section)).Name);
}

bool TQueryRowsModel::canFetchMore(const QModelIndex& parent) const {
    // AllRead alone does not end the fetching: with 120 rows read and 50 announced, 70 are still
    // to be shown.
    return !parent.isValid() && query_.Active() && (!query_.AllRead() || query_.RowsRead() > rows_);
}

void TQueryRowsModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    query_.ReadTo(rows_ + FetchRows);
    // With 50 rows announced and a query that ends at 73, ReadTo asks for 100, the minimum gives
    // 73, and rows 50 to 72 are inserted. The cap keeps a batch at 50 even where the query has
    // read further.
    const int available = static_cast<int>(std::min<std::int64_t>(query_.RowsRead(), rows_ + FetchRows));
    // Without new rows the range below would end before it starts, which beginInsertRows does not
    // allow.
    if (available <= rows_) return;
    beginInsertRows({}, rows_, available - 1);
    rows_ = available;
    endInsertRows();
}

TViewDataForm::TViewDataForm() : ui(std::make_unique<Ui::ViewDataForm>()), Query(std::make_unique<TUniQuery>()) {
    ui->setupUi(this);
    setObjectName("ViewDataForm");
    ui->grdData->setTabKeyNavigation(false);  // Tab goes on to the next control
    // Fixed-width text shows as the table holds it, trailing blanks and all.
    Query->TrimFixedChar = false;
    ui->grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this](bool) { close(); }));
    const struct {
        QToolButton* Button;
        QStyle::StandardPixmap Icon;
        void (TViewDataForm::*Handler)();
    } buttons[] = {{ui->nbFirst, QStyle::SP_MediaSkipBackward, &TViewDataForm::First},
                   {ui->nbPrior, QStyle::SP_MediaSeekBackward, &TViewDataForm::Prior},
                   {ui->nbNext, QStyle::SP_MediaSeekForward, &TViewDataForm::Next},
                   {ui->nbLast, QStyle::SP_MediaSkipForward, &TViewDataForm::Last},
                   {ui->nbRefresh, QStyle::SP_BrowserReload, &TViewDataForm::Refresh}};
    for (const auto& b : buttons) {
        b.Button->setIcon(style()->standardIcon(b.Icon));
        b.Button->setAutoRaise(true);
        // The handler is copied into the lambda, since the buttons array is gone once the
        // constructor returns.
        connect(b.Button, &QToolButton::clicked, this,
                Guarded([this, handler = b.Handler](bool) { (this->*handler)(); }));
    }
    UpdateNavigator();
}

TViewDataForm::~TViewDataForm() {
    // The grid is a child widget that outlives the form's members, so it is detached before its
    // model goes.
    ui->grdData->setModel(nullptr);
    Model.reset();
}

// The object must not be null and must outlive its use here, as DB is asked again at each opening.
void TViewDataForm::SetLogon(TDBObjectFactory* db) {
    DB = db;
    Query->SetConnection(&db->GetConnection());
    Query->SpecificOptions.SetValue("FetchAll", "False");
}

void TViewDataForm::UpdateRecordCountOption() {
    // Judges the statement now set, so it has to follow SetSQL. Without a DB object nothing is
    // counted.
    Query->QueryRecCount = DB && DB->GetDictionary().CanCountRecords(Query->SQL());
}

void TViewDataForm::ShowRecordCount() {
    ui->txtCount->clear();
    if (!Query->QueryRecCount) return;
    try {
        ui->txtCount->setText(ToQ(std::to_string(Query->RecordCount()) + " Records"));
    } catch (const std::exception&) {
        // A failed count leaves the rows usable; counting stays off until OpenQuery decides anew.
        Query->QueryRecCount = false;
    }
}

void TViewDataForm::LimitColumnWidths() {
    for (int c = 0; c < ui->grdData->model()->columnCount(); ++c)
        if (ui->grdData->columnWidth(c) > 200) ui->grdData->setColumnWidth(c, 200);
}

int TViewDataForm::CurrentRow() const {
    const QModelIndex current = ui->grdData->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TViewDataForm::GoTo(int row) {
    if (Model && row >= 0 && row < Model->rowCount()) {
        // The column is kept while the row moves; with no current cell it is -1, which becomes 0.
        // A row out of range, such as -1 from Prior on the first row, moves nothing.
        const int column = qMax(0, ui->grdData->currentIndex().column());
        ui->grdData->setCurrentIndex(Model->index(row, column));
        ui->grdData->scrollTo(Model->index(row, column));
    }
    UpdateNavigator();
}

void TViewDataForm::First() {
    GoTo(0);
}

void TViewDataForm::Prior() {
    GoTo(CurrentRow() - 1);
}

void TViewDataForm::Next() {
    if (!Model) return;
    const int row = CurrentRow() + 1;
    // On row 49 of 50 the next row is not there yet, so one more batch is read. If none comes,
    // GoTo ignores the row.
    if (row >= Model->rowCount() && Model->canFetchMore({})) Model->fetchMore({});
    GoTo(row);
}

// Reads the whole rest of the result to find its end, which can take long for a large query.
void TViewDataForm::Last() {
    if (!Model) return;
    while (Model->canFetchMore({})) Model->fetchMore({});
    GoTo(Model->rowCount() - 1);
}

void TViewDataForm::Refresh() {
    if (!Model) return;
    // Taken before reopening, because OpenQuery moves to row 0.
    const int row = CurrentRow();
    const std::string sql = Query->SQL();
    OpenQuery(sql);
    ShowRecordCount();
    while (row >= Model->rowCount() && Model->canFetchMore({})) Model->fetchMore({});
    // If row 120 was current and only 90 rows remain, row 89 is chosen. A former row of -1 leaves
    // the first row current.
    GoTo(qMin(row, Model->rowCount() - 1));
}

void TViewDataForm::UpdateNavigator() {
    const int rows = Model ? Model->rowCount() : 0;
    const int row = CurrentRow();
    const bool more = Model && Model->canFetchMore({});
    ui->nbFirst->setEnabled(row > 0);
    ui->nbPrior->setEnabled(row > 0);
    ui->nbNext->setEnabled(row + 1 < rows || more);
    ui->nbLast->setEnabled(row + 1 < rows || more);
    ui->nbRefresh->setEnabled(Model != nullptr);
}

void TViewDataForm::OpenQuery(const std::string& sql) {
    ui->grdData->setModel(nullptr);
    Model.reset();
    Query->Close();
    Query->SetSQL(sql);
    UpdateRecordCountOption();
    Query->Open();
    Model = std::make_unique<TQueryRowsModel>(*Query);
    ui->grdData->setModel(Model.get());
    // The first batch is read here so that the column widths are measured on data and GoTo(0)
    // finds a row.
    if (Model->canFetchMore({})) Model->fetchMore({});
    ui->grdData->resizeColumnsToContents();
    LimitColumnWidths();
    ui->txtCount->clear();
    // The grid gets a new selection model with each setModel, so the connection is made again at
    // every opening.
    connect(ui->grdData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { UpdateNavigator(); });
    GoTo(0);
}

bool TViewDataForm::ShowQuery(const std::string& sql) {
    OpenQuery(sql);
    ShowRecordCount();
    UUIUtil::CenterOnMainWindow(this);
    exec();
    ui->grdData->setModel(nullptr);
    Model.reset();
    Query->Close();
    UpdateNavigator();
    return true;
}

}  // namespace qm
