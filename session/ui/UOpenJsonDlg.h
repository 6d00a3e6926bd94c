#pragma once
#include <memory>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenJsonDlg;
}

namespace qm {

// The source page of JSON files, and the first-file page of a folder of them:
// the file as a tree of its members or as text, the node whose items are the
// rows, the depth and array handling, and the first rows.
class TOpenJsonDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenJsonDlg)
public:
    TOpenJsonDlg();
    ~TOpenJsonDlg() override;

    std::unique_ptr<Ui::OpenJsonDlg> ui;
};

}  // namespace qm
