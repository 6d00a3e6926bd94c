#pragma once
#include <memory>

#include "database/ui/UDBLogonForm.h"

namespace Ui {
class SqliteLogonForm;
}

namespace qm {

// The SQLite logon dialog: a database file, created at logon when missing.
class TSqliteLogonForm : public TDBLogonForm {
    Q_OBJECT
    QM_CLASS(TSqliteLogonForm)
public:
    explicit TSqliteLogonForm(QWidget* parent = nullptr);
    ~TSqliteLogonForm() override;

    void ConnectionChanged() override;
    bool Validate() override;
    void LoadFromOption(TDBLogonOption& option) override;
    void SaveToOption(TDBLogonOption& option) override;
    QWidget* DatabaseControl() const override;

    std::unique_ptr<Ui::SqliteLogonForm> ui;
};

}  // namespace qm
