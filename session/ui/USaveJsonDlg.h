#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveJsonDlg;
}

namespace qm {

// The destination page of an unload into a JSON file: the file, its encoding, layout, array name
// and the column map.
class TSaveJsonDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveJsonDlg)
public:
    TSaveJsonDlg();
    ~TSaveJsonDlg() override;

    std::unique_ptr<Ui::SaveJsonDlg> ui;
};

}  // namespace qm
