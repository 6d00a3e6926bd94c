#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveHtmlDlg;
}

namespace qm {

// The destination page of an unload into an HTML page: the file, its encoding and the column map.
class TSaveHtmlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveHtmlDlg)
public:
    TSaveHtmlDlg();
    ~TSaveHtmlDlg() override;

    std::unique_ptr<Ui::SaveHtmlDlg> ui;
};

}  // namespace qm
