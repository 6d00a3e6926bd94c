#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveExcelDlg;
}

namespace qm {

// The destination page of an unload into a worksheet: the file, its encoding, whether an existing
// file is replaced, the sheet, the rows per sheet and the column map.
class TSaveExcelDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveExcelDlg)
public:
    TSaveExcelDlg();
    ~TSaveExcelDlg() override;

    std::unique_ptr<Ui::SaveExcelDlg> ui;
};

}  // namespace qm
