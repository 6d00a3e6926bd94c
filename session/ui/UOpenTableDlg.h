#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenTableDlg;
}

namespace qm {

// The source page of a table unload: schema, table (views with "Show Views") and up to 10 of its
// rows in "grdData".
class TOpenTableDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenTableDlg)
public:
    TOpenTableDlg();
    ~TOpenTableDlg() override;

    std::unique_ptr<Ui::OpenTableDlg> ui;
};

}  // namespace qm
