#pragma once
#include <memory>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class ItemMapDlg;
}

namespace qm {

// The "Map" page of N-to-N wizards: which source item goes to which
// destination item, in the item grid "grdTables".
class TItemMapDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TItemMapDlg)
public:
    TItemMapDlg();
    ~TItemMapDlg() override;

    std::unique_ptr<Ui::ItemMapDlg> ui;
};

}  // namespace qm
