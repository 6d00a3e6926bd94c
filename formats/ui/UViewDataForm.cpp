#include "formats/ui/UViewDataForm.h"

#include <QHeaderView>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/dac/UUniQuery.h"
#include "ui_UViewDataForm.h"

namespace qm {

TQueryRowsModel::TQueryRowsModel(TUniQuery& query, QObject* parent) : QAbstractTableModel(parent), query_(query) {}

int TQueryRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TQueryRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(query_.FieldCount());
}

QVariant TQueryRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto column = static_cast<std::size_t>(index.column());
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
    return !parent.isValid() && query_.Active() && (!query_.AllRead() || query_.RowsRead() > rows_);
}

void TQueryRowsModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    query_.ReadTo(rows_ + FetchRows);
    const int available = static_cast<int>(std::min<std::int64_t>(query_.RowsRead(), rows_ + FetchRows));
    if (available <= rows_) return;
    beginInsertRows({}, rows_, available - 1);
    rows_ = available;
    endInsertRows();
}

TViewDataForm::TViewDataForm() : ui(std::make_unique<Ui::ViewDataForm>()), Query(std::make_unique<TUniQuery>()) {
    ui->setupUi(this);
    setObjectName("ViewDataForm");
    ui->grdData->setTabKeyNavigation(false);  // Tab goes on to the next control
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this](bool) { close(); }));
}

TViewDataForm::~TViewDataForm() {
    ui->grdData->setModel(nullptr);
    Model.reset();
}

void TViewDataForm::SetLogon(TDBObjectFactory* db) {
    DB = db;
    Query->SetConnection(&db->GetConnection());
    Query->SpecificOptions.SetValue("FetchAll", "False");
}

void TViewDataForm::UpdateRecordCountOption() {
    Query->QueryRecCount = DB && DB->GetDictionary().CanCountRecords(Query->SQL());
}

void TViewDataForm::ShowRecordCount() {
    ui->txtCount->clear();
    if (!Query->QueryRecCount) return;
    try {
        ui->txtCount->setText(ToQ(std::to_string(Query->RecordCount()) + " Records"));
    } catch (const std::exception&) {
        Query->QueryRecCount = false;
    }
}

void TViewDataForm::LimitColumnWidths() {
    for (int c = 0; c < ui->grdData->model()->columnCount(); ++c)
        if (ui->grdData->columnWidth(c) > 200) ui->grdData->setColumnWidth(c, 200);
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
    if (Model->canFetchMore({})) Model->fetchMore({});
    ui->grdData->resizeColumnsToContents();
    LimitColumnWidths();
    ui->txtCount->clear();
}

bool TViewDataForm::ShowQuery(const std::string& sql) {
    OpenQuery(sql);
    ShowRecordCount();
    exec();
    ui->grdData->setModel(nullptr);
    Model.reset();
    Query->Close();
    return true;
}

}  // namespace qm
