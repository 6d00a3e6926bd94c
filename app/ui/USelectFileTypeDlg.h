#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SelectSourceFileType;
class SelectDestFileType;
}

namespace qm {

// "TXT" -> "Txt", "CSV" -> "Csv", "TSV" -> "Tsv", "Excel", "SQL" -> "Sql",
// "XML" -> "Xml", "JSON" -> "Json", "Html"; empty for any other text.
std::string FileTypeWord(const std::string& itemText);

// Asks which file type a load task reads, and for one file whether it comes
// from disk or a URL. Made once, so the last choice stays selected.
class TSelectSourceFileTypeDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSelectSourceFileTypeDlg)
public:
    TSelectSourceFileTypeDlg();
    ~TSelectSourceFileTypeDlg() override;

    void ShowSourceFrom();
    void HideSourceFrom();
    // Raises "Wrong Import File Type: " + the item text for an unknown item.
    std::string GetSourceType() const;
    // "File" or "Url".
    std::string GetSourceStoreType() const;
    void btnNextClick();

    bool Selected = false;
    std::unique_ptr<Ui::SelectSourceFileType> ui;
};

// Asks which file type an unload task writes.
class TSelectDestFileTypeDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSelectDestFileTypeDlg)
public:
    TSelectDestFileTypeDlg();
    ~TSelectDestFileTypeDlg() override;

    // Raises "Wrong Export File Type: " + the item text for an unknown item.
    std::string GetDestType() const;
    void btnNextClick();

    bool Selected = false;
    std::unique_ptr<Ui::SelectDestFileType> ui;
};

}  // namespace qm
