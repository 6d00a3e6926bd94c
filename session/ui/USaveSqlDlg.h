#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveSqlDlg;
}

namespace qm {

// The destination page of an unload into a SQL script: the file, its encoding, database kind,
// table, statement kind, update key and the column map.
class TSaveSqlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveSqlDlg)
public:
    TSaveSqlDlg();
    ~TSaveSqlDlg() override;

    std::unique_ptr<Ui::SaveSqlDlg> ui;
};

}  // namespace qm
