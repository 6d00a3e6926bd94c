#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenTxtDlg;
}

namespace qm {

// The source page of delimited text files, and the first-file page of a
// folder of them: the file, its encoding, delimiter, quote, header, column
// count, first row and its top rows. Its parts (package, views and
// controllers) live in formats/ui.
class TOpenTxtDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenTxtDlg)
public:
    TOpenTxtDlg();
    ~TOpenTxtDlg() override;

    // "Txt", "Csv" or "Tsv": the file edit's extension and filter, and for
    // Csv and Tsv the delimiter; other types change nothing.
    void SetFileType(const std::string& type);

    std::unique_ptr<Ui::OpenTxtDlg> ui;
};

}  // namespace qm
