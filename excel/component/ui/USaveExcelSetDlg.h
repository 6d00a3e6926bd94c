#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveExcelSetDlg;
}

namespace qm {

// The destination page of an unload of tables into workbooks, one per table, in a folder: the
// folder, the file type, the rows per sheet and the column map.
class TSaveExcelSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveExcelSetDlg)
public:
    TSaveExcelSetDlg();
    ~TSaveExcelSetDlg() override;

    std::unique_ptr<Ui::SaveExcelSetDlg> ui;
};

}  // namespace qm
