#pragma once
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "formats/UTxtExportOptions.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;

namespace qm {

// The delimited-text settings of an export page. "chkQuotedNumber",
// "chkAppendTrailing" and "btnBlobFieldSetting" are optional.
class TTxtExportUIPackage : public TPartUIPackage {
    QM_CLASS(TTxtExportUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* DelimiterCombo = nullptr;
    QComboBox* QuoteCombo = nullptr;
    QCheckBox* QuotedNumberCheck = nullptr;
    QCheckBox* HeaderCheck = nullptr;
    QCheckBox* TrailingCheck = nullptr;
    QCheckBox* ReplaceCRLFCheck = nullptr;
    QAbstractButton* DelimiterCustomButton = nullptr;
    QAbstractButton* QuoteCustomButton = nullptr;
    QAbstractButton* BlobFieldSettingButton = nullptr;
};

// The TXT page starts with the user's last delimiter, every text page with
// the last quote; closing a page remembers both.
class TTxtExportView : public TDataConvertView {
    QM_CLASS(TTxtExportView)
public:
    explicit TTxtExportView(TTxtExportUIPackage& package);
    ~TTxtExportView() override;

    std::string GetDelimiter() const;
    void SetDelimiter(const std::string& text);
    std::string GetQuotedBy() const;
    void SetQuotedBy(const std::string& text);
    // True without the check box.
    bool GetQuotedNumber() const;
    void SetQuotedNumber(bool on);
    bool GetHeader() const;
    void SetHeader(bool on);
    // False without the check box.
    bool GetTrailing() const;
    void SetTrailing(bool on);
    bool GetReplaceCRLF() const;
    void SetReplaceCRLF(bool on);
    // Asks for a value; a new one joins the list, and the one typed is selected.
    void CustomValue(const std::string& caption, const std::string& prompt, QComboBox* combo);

    TTxtExportUIPackage& Package;
    std::string FileExtension;  // "txt", "csv", "tsv" or empty, from the page's delimiter

private:
    // The texts to remember, kept as they change: the page may go before the view.
    QString lastDelimiter_;
    QString lastQuote_;
};

class TTxtExportController : public TFileExportController {
    QM_CLASS(TTxtExportController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // The header line follows the source's.
    void SourceChanged(TSourceOptions* source) override;
    TTxtExportView& TxtView() const { return static_cast<TTxtExportView&>(*View); }

    TTxtExportOptions* TxtOptions = nullptr;
};

}  // namespace qm
