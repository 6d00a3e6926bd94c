#pragma once
#include <memory>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenXmlDlg;
}

namespace qm {

// The source page of XML files, and the first-file page of a folder of them:
// the file as a tree of its elements or as text, the element whose children
// are the records, the depth, and the first rows.
class TOpenXmlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenXmlDlg)
public:
    TOpenXmlDlg();
    ~TOpenXmlDlg() override;

    std::unique_ptr<Ui::OpenXmlDlg> ui;
};

}  // namespace qm
