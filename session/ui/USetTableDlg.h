#pragma once
#include <memory>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SetTableDlg;
}

namespace qm {

// The destination page of loads into a table: schema, table, load type,
// update key, database table or SQL file, and the column map "grdFields".
class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSetTableDlg)
public:
    TSetTableDlg();
    ~TSetTableDlg() override;

    std::unique_ptr<Ui::SetTableDlg> ui;
};

}  // namespace qm
