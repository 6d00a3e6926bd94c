#pragma once
#include <cstdint>
#include <string>

#include "formats/UTxtReadParser.h"
#include "foundation/UStringList.h"
#include "session/ui/UDataConvertView.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace qm {

class TFileNameEdit;
class TSpinEdit;
class TTxtFileChoiceUIPackage;
class TTxtParseUIPackage;

// What the text page shows of a file: at most maxLines lines from at most the
// first maxBytes bytes, each without trailing blanks; a line that goes on
// past maxBytes comes cut. A file without line breaks is never read whole.
TStringList ReadPreviewLines(const std::string& fileName, const std::string& encodingName,
                             std::int64_t maxLines = 100, std::uint64_t maxBytes = 1 << 20);

// Switches a view's registered events off for as long as it lives, unless
// they are off already (then whoever switched them off switches them on).
class TViewEventsOff {
public:
    explicit TViewEventsOff(TDataConvertView& view);
    ~TViewEventsOff();
    TViewEventsOff(const TViewEventsOff&) = delete;
    TViewEventsOff& operator=(const TViewEventsOff&) = delete;

private:
    TDataConvertView& view_;
    bool owned_;
};

// The file of a single text file and its size.
class TTxtFileChoiceView : public TDataConvertView {
    QM_CLASS(TTxtFileChoiceView)
public:
    explicit TTxtFileChoiceView(TTxtFileChoiceUIPackage& package);

    // "select data file"; "File <f> not exists.".
    bool Validate() override;
    std::string GetFileName() const;
    // Shows the name and checks the file.
    void SetFileName(const std::string& name);
    // The size of a file with content; else the message, and false.
    bool CheckFile();

    TFileNameEdit* DataFileEdit;  // null inside a set whose page has none
    QLabel* FileSizeLabel;

private:
    void FileChanged(QObject* sender);
};

// The parse settings of a text file, its detection and the top lines.
class TTxtParseView : public TDataConvertView {
    QM_CLASS(TTxtParseView)
public:
    static constexpr std::int64_t PreviewLines = 100;
    static constexpr std::uint64_t PreviewBytes = 1 << 20;

    explicit TTxtParseView(TTxtParseUIPackage& package);

    // The page's defaults; then, for an existing file, detection and preview.
    void SetFileName(const std::string& fileName);
    const std::string& GetFileName() const { return FileName; }
    void Reset();
    void DetectAndShow();
    void LoadPreview();

    std::string GetDelimiterText() const;
    void SetDelimiterText(const std::string& text);
    std::string GetQuoteText() const;
    void SetQuoteText(const std::string& text);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& text);
    int GetStartRow() const;
    void SetStartRow(int row);
    bool GetHeader() const;
    void SetHeader(bool on);
    bool GetMultiLine() const;
    void SetMultiLine(bool on);
    int GetColumnCount() const;
    void SetColumnCount(int count);
    // The number of lines the preview shows.
    int PreviewLineCount() const;

    void SettingChanged(QObject* sender);
    void EncodingChanged(QObject* sender);
    void StartRowChanged(QObject* sender);
    void CustomDelimiterClick(QObject* sender);
    void CustomQuoteClick(QObject* sender);

    QPlainTextEdit* FileDataEdit;
    QComboBox* DelimiterCombo;
    QComboBox* QuoteCombo;
    QComboBox* EncodingCombo;
    TSpinEdit* StartRowEdit;
    QCheckBox* HeaderCheck;
    QCheckBox* MultiLineCheck;
    QLabel* FieldCountLabel;
    TSpinEdit* FieldCountEdit;
    std::string FileName;
    std::string InitialDelimiter;  // the page's delimiter when the view was made
    TTxtReadParser Parser;
    TTxtParseParams Params;

private:
    void SelectLine(int index);
    // The entered text into the combo's items, selected, and its change handler run.
    void CustomEntry(QComboBox* combo, const std::string& caption, const std::string& prompt, bool names);
};

}  // namespace qm
