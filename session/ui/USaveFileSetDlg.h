#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveFileSetDlg;
}

namespace qm {

// The destination page of an unload of tables into files without settings of their own (HTML), one
// per table, in a folder.
class TSaveFileSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveFileSetDlg)
public:
    TSaveFileSetDlg();
    ~TSaveFileSetDlg() override;

    std::unique_ptr<Ui::SaveFileSetDlg> ui;
};

}  // namespace qm
