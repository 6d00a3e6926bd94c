#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <memory>
#include <string>

#include "foundation/UObject.h"

namespace Ui {
class ViewDataForm;
}

namespace qm {

class TDBObjectFactory;
class TUniQuery;

// The rows of an open query, read 50 at a time as the grid scrolls to them.
class TQueryRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchRows = 50;

    explicit TQueryRowsModel(TUniQuery& query, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    TUniQuery& query_;
    int rows_ = 0;
};

// "View Data": the rows of a query in a grid, with their count, and a
// navigator (first, prior, next, last, refresh) that moves the grid's current
// row, reading further rows only when it moves past those read.
class TViewDataForm : public QDialog, public TObject {
    Q_OBJECT
    QM_CLASS(TViewDataForm)
public:
    TViewDataForm();
    ~TViewDataForm() override;

    // The query runs on the DB object's connection.
    void SetLogon(TDBObjectFactory* db);
    // Opens the query, counts the rows, shows the form modally, closes the query; true.
    bool ShowQuery(const std::string& sql);
    // Opens the query and fills the grid, without showing the form or counting.
    void OpenQuery(const std::string& sql);
    void UpdateRecordCountOption();
    // "<n> Records" when counting is on; a count that fails switches it off.
    void ShowRecordCount();
    // No column wider than 200 pixels.
    void LimitColumnWidths();
    // The navigator's buttons; Refresh opens the query again and keeps the
    // current row where the rows still reach it.
    void First();
    void Prior();
    void Next();
    void Last();
    void Refresh();
    // The current row, -1 for none.
    int CurrentRow() const;

    std::unique_ptr<Ui::ViewDataForm> ui;
    TDBObjectFactory* DB = nullptr;  // not owned
    std::unique_ptr<TUniQuery> Query;
    std::unique_ptr<TQueryRowsModel> Model;

private:
    void GoTo(int row);
    void UpdateNavigator();
};

}  // namespace qm
