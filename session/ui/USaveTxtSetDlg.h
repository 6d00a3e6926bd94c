#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveTxtSetDlg;
}

namespace qm {

// The destination page of an unload of tables into delimited text files, one per table, in a
// folder.
class TSaveTxtSetDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveTxtSetDlg)
public:
    TSaveTxtSetDlg();
    ~TSaveTxtSetDlg() override;

    // "Csv" sets the delimiter ",", "Tsv" "TAB"; other types change nothing.
    void SetFileType(const std::string& type);

    std::unique_ptr<Ui::SaveTxtSetDlg> ui;
};

}  // namespace qm
