#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveXmlDlg;
}

namespace qm {

// The destination page of an unload into an XML file: the file, its encoding, root and record
// names, node type and the column map.
class TSaveXmlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveXmlDlg)
public:
    TSaveXmlDlg();
    ~TSaveXmlDlg() override;

    std::unique_ptr<Ui::SaveXmlDlg> ui;
};

}  // namespace qm
