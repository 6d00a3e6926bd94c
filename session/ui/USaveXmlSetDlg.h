#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveXmlSetDlg;
}

namespace qm {

// The destination page of an unload of tables into XML files, one per table, in a folder.
class TSaveXmlSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveXmlSetDlg)
public:
    TSaveXmlSetDlg();
    ~TSaveXmlSetDlg() override;

    std::unique_ptr<Ui::SaveXmlSetDlg> ui;
};

}  // namespace qm
