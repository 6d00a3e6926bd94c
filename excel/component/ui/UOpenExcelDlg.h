#pragma once
#include <memory>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenExcelDlg;
}

namespace qm {

// The source page of workbooks, and the first-file page of a folder of them: the file, the
// sheet (or all sheets), whether the first row names the fields, and the first rows.
class TOpenExcelDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenExcelDlg)
public:
    TOpenExcelDlg();
    ~TOpenExcelDlg() override;

    std::unique_ptr<Ui::OpenExcelDlg> ui;
};

}  // namespace qm
