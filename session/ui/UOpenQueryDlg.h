#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenQueryDlg;
}

namespace qm {

// The source page of a query unload: the query in "edtSql" and up to 10 of its rows in "grdData"
// after "Show Data".
class TOpenQueryDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenQueryDlg)
public:
    TOpenQueryDlg();
    ~TOpenQueryDlg() override;

    std::unique_ptr<Ui::OpenQueryDlg> ui;
};

}  // namespace qm
