#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveJsonSetDlg;
}

namespace qm {

// The destination page of an unload of tables into JSON files, one per table, in a folder.
class TSaveJsonSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveJsonSetDlg)
public:
    TSaveJsonSetDlg();
    ~TSaveJsonSetDlg() override;

    std::unique_ptr<Ui::SaveJsonSetDlg> ui;
};

}  // namespace qm
