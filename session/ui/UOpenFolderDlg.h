#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenFolderDlg;
}

namespace qm {

// The set page of a folder of files: the folder, the file filter, the
// preview of what it holds and where converted files move to. It is the
// first page of its wizard, so it has no Back button.
class TOpenFolderDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenFolderDlg)
public:
    TOpenFolderDlg();
    ~TOpenFolderDlg() override;

    // The filter's entries from the ";"-separated masks (double quotes
    // quote); the first is selected.
    void SetFileMasks(const std::string& masks);

    std::unique_ptr<Ui::OpenFolderDlg> ui;
};

}  // namespace qm
