#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SaveTxtDlg;
}

namespace qm {

// The destination page of an unload into a delimited text file: the file, its encoding, delimiter,
// quote, header line and the column map.
class TSaveTxtDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSaveTxtDlg)
public:
    TSaveTxtDlg();
    ~TSaveTxtDlg() override;

    // "Txt", "Csv" or "Tsv": the file dialog's extension and filter, and for
    // Csv and Tsv the delimiter; other types change nothing.
    void SetFileType(const std::string& type);

    std::unique_ptr<Ui::SaveTxtDlg> ui;
};

}  // namespace qm
