#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveSqlSetDlg;
}

namespace qm {

// The destination page of an unload of tables into SQL scripts, one per table, in a folder.
class TSaveSqlSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveSqlSetDlg)
public:
    TSaveSqlSetDlg();
    ~TSaveSqlSetDlg() override;

    std::unique_ptr<Ui::SaveSqlSetDlg> ui;
};

}  // namespace qm
