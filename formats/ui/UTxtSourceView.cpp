/*
 * Drives the two halves of a text source page: checking the chosen data file, and detecting and
 * previewing how it is parsed. A new file resets the page, runs the parser's detection, shows the
 * findings in the controls and loads the top lines. A later change of a setting goes through
 * SettingChanged, which detects again and then reports the change. Reset, detection and preview
 * write to the same controls whose events start this, so they do it under TViewEventsOff.
 * FileName, Params and the parser are the state these steps share.
 */
#include "formats/ui/UTxtSourceView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <filesystem>

#include "formats/UTxtParseUtil.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UControlEvents.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

namespace {

// With an error_code the call does not throw for a path that cannot be examined; the answer is
// then false, as it is for a folder.
bool IsFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

}  // namespace

TStringList ReadPreviewLines(const std::string& fileName, const std::string& encodingName, std::int64_t maxLines,
                             std::uint64_t maxBytes) {
    TStringList lines;
    UFileUtil::ReadFirstLines(fileName, maxLines, lines, encodingName, maxBytes);
    return lines;
}

// Only the guard that finds events attached detaches and later attaches them. A nested one does
// neither, so events do not come back before the outermost guard ends.
TViewEventsOff::TViewEventsOff(TDataConvertView& view) : view_(view), owned_(!view.EventsDetached) {
    if (owned_) view_.DetachEvents();
}

TViewEventsOff::~TViewEventsOff() {
    if (owned_) view_.AttachEvents();
}

// --- the file

TTxtFileChoiceView::TTxtFileChoiceView(TTxtFileChoiceUIPackage& package)
    : DataFileEdit(package.DataFileEdit), FileSizeLabel(package.FileSizeLabel) {
    if (DataFileEdit) {
        SetEvent(DataFileEdit, "OnChange", [this](QObject* sender) { FileChanged(sender); });
        AddControlEvent(DataFileEdit, "OnChange");
    }
}

std::string TTxtFileChoiceView::GetFileName() const {
    return DataFileEdit ? FromQ(DataFileEdit->fileName()) : std::string();
}

void TTxtFileChoiceView::SetFileName(const std::string& name) {
    if (!DataFileEdit) return;
    DataFileEdit->setFileName(ToQ(name));
    if (!UStringUtil::Trim(name).empty()) CheckFile();
}

bool TTxtFileChoiceView::CheckFile() {
    const std::string name = GetFileName();
    // IsFile comes first, so no size is asked for a missing file. A file of 0 bytes fails the
    // second test and is reported as " is empty.", a missing one as " not exists.".
    if (IsFile(name) && UFileUtil::GetFileSize(name) > 0) {
        if (FileSizeLabel) FileSizeLabel->setText(ToQ("File Size: " + UFileUtil::FormatFileSize(name)));
        return true;
    }
    Dialogs().ShowMessage("File " + name + (IsFile(name) ? " is empty." : " not exists."));
    UUIUtil::FocusIfEnabled(DataFileEdit);
    return false;
}

// A file that is missing or empty is reported once and changes nothing else:
// reading it for the page's samples would only fail again.
void TTxtFileChoiceView::FileChanged(QObject* sender) {
    if (UStringUtil::Trim(GetFileName()).empty()) return;
    if (CheckFile()) DoChange(sender);
}

bool TTxtFileChoiceView::Validate() {
    if (!DataFileEdit || !DataFileEdit->isEnabled()) return true;
    const std::string name = GetFileName();
    if (name.empty()) {
        Dialogs().ShowMessage("select data file");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    if (!IsFile(name)) {
        Dialogs().ShowMessage("File " + name + " not exists.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    return true;
}

// --- the parse settings

TTxtParseView::TTxtParseView(TTxtParseUIPackage& package)
    : FileDataEdit(package.FileDataEdit),
      DelimiterCombo(package.DelimiterCombo),
      QuoteCombo(package.QuoteCombo),
      EncodingCombo(package.EncodingCombo),
      StartRowEdit(package.StartRowEdit),
      HeaderCheck(package.HeaderCheck),
      MultiLineCheck(package.MultiLineCheck),
      FieldCountLabel(package.FieldCountLabel),
      FieldCountEdit(package.FieldCountEdit),
      InitialDelimiter(FromQ(package.DelimiterCombo->currentText())) {
    // InitialDelimiter has been read above, before detection can write to the combo, so Reset can
    // go back to the page's own delimiter.
    FileDataEdit->setReadOnly(true);
    FileDataEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    const auto setting = [this](QObject* sender) { SettingChanged(sender); };
    SetEvent(EncodingCombo, "OnChange", [this](QObject* sender) { EncodingChanged(sender); });
    AddControlEvent(EncodingCombo, "OnChange");
    SetEvent(StartRowEdit, "OnChange", [this](QObject* sender) { StartRowChanged(sender); });
    AddControlEvent(StartRowEdit, "OnChange");
    for (QObject* control : {static_cast<QObject*>(HeaderCheck), static_cast<QObject*>(MultiLineCheck)}) {
        SetEvent(control, "OnClick", setting);
        AddControlEvent(control, "OnClick");
    }
    for (QObject* control : {static_cast<QObject*>(DelimiterCombo), static_cast<QObject*>(QuoteCombo),
                             static_cast<QObject*>(FieldCountEdit)}) {
        SetEvent(control, "OnChange", setting);
        AddControlEvent(control, "OnChange");
    }
    SetEvent(package.DelimiterCustomButton, "OnClick", [this](QObject* sender) { CustomDelimiterClick(sender); });
    SetEvent(package.QuoteCustomButton, "OnClick", [this](QObject* sender) { CustomQuoteClick(sender); });
    FieldCountEdit->setEnabled(MultiLineCheck->isChecked());
}

std::string TTxtParseView::GetDelimiterText() const { return FromQ(DelimiterCombo->currentText()); }
void TTxtParseView::SetDelimiterText(const std::string& text) { DelimiterCombo->setCurrentText(ToQ(text)); }
std::string TTxtParseView::GetQuoteText() const { return FromQ(QuoteCombo->currentText()); }
void TTxtParseView::SetQuoteText(const std::string& text) { QuoteCombo->setCurrentText(ToQ(text)); }
std::string TTxtParseView::GetEncoding() const { return FromQ(EncodingCombo->currentText()); }

void TTxtParseView::SetEncoding(const std::string& text) {
    // The match ignores case, so "utf-8" finds "UTF-8"; a name not in the list leaves the
    // selection as it is.
    const int index = EncodingCombo->findText(ToQ(text), Qt::MatchFixedString);
    if (index >= 0) EncodingCombo->setCurrentIndex(index);
}

int TTxtParseView::GetStartRow() const { return StartRowEdit->value(); }
void TTxtParseView::SetStartRow(int row) { StartRowEdit->setValue(row); }
bool TTxtParseView::GetHeader() const { return HeaderCheck->isChecked(); }
void TTxtParseView::SetHeader(bool on) { HeaderCheck->setChecked(on); }
bool TTxtParseView::GetMultiLine() const { return MultiLineCheck->isChecked(); }
void TTxtParseView::SetMultiLine(bool on) { MultiLineCheck->setChecked(on); }
int TTxtParseView::GetColumnCount() const { return FieldCountEdit->value(); }
void TTxtParseView::SetColumnCount(int count) { FieldCountEdit->setValue(count); }
// A Qt text document has one block even when empty, so the empty text is told apart to give 0; two
// lines joined by a line break give 2.
int TTxtParseView::PreviewLineCount() const {
    return FileDataEdit->toPlainText().isEmpty() ? 0 : FileDataEdit->document()->blockCount();
}

void TTxtParseView::Reset() {
    // With events on, these changes would run detection again, still on the previous file.
    TViewEventsOff off(*this);
    EncodingCombo->setCurrentIndex(0);
    StartRowEdit->setValue(1);
    HeaderCheck->setChecked(false);
    MultiLineCheck->setChecked(false);
    DelimiterCombo->setCurrentText(ToQ(InitialDelimiter));
    QuoteCombo->setCurrentIndex(0);
    FieldCountEdit->setValue(0);
}

void TTxtParseView::SetFileName(const std::string& fileName) {
    // The reset comes before detection, which takes the page's values as its input; otherwise the
    // last file's settings would be carried into this one.
    Reset();
    if (!IsFile(fileName)) return;
    FileName = fileName;
    DetectAndShow();
    LoadPreview();
}

void TTxtParseView::DetectAndShow() {
    Params.FileName = FileName;
    Params.EncodingName = GetEncoding();
    Params.StartRow = GetStartRow();
    Params.Header = GetHeader();
    Params.MultiLine = GetMultiLine();
    Params.Delimiter = UTxtParseUtil::DelimiterFromName(GetDelimiterText());
    Params.QuoteChar = UTxtParseUtil::QuoteFromText(GetQuoteText());
    Params.ColumnCount = GetColumnCount();
    Parser.Detect(Params);
    // Writing the findings with events on would call SettingChanged and so detect again. Encoding,
    // start row and multi-line are input only and stay as they were; a detected column count of 0
    // leaves the old number.
    TViewEventsOff off(*this);
    HeaderCheck->setChecked(Parser.DetectedHeader);
    SetDelimiterText(UTxtParseUtil::DelimiterToName(Parser.DetectedDelimiter));
    SetQuoteText(UTxtParseUtil::QuoteToText(Parser.DetectedQuoteChar));
    if (Parser.DetectedColumnCount > 0) FieldCountEdit->setValue(Parser.DetectedColumnCount);
}

void TTxtParseView::LoadPreview() {
    FileDataEdit->clear();
    if (!IsFile(FileName)) return;
    const TStringList lines = ReadPreviewLines(FileName, GetEncoding(), PreviewLines, PreviewBytes);
    QStringList text;
    for (std::size_t i = 0; i < lines.Count(); ++i) text << ToQ(lines[i]);
    FileDataEdit->setPlainText(text.join(QLatin1Char('\n')));
    FileDataEdit->verticalScrollBar()->setValue(0);
    {
        TViewEventsOff off(*this);
        // The start row is kept within the preview: 40 lines give a maximum of 40, an empty file
        // gives 1. Lowering the maximum can change the value, hence the guard.
        StartRowEdit->setMaximum(std::max(1, static_cast<int>(lines.Count())));
    }
    SelectLine(0);
}

void TTxtParseView::SelectLine(int index) {
    QTextDocument* document = FileDataEdit->document();
    // An index out of range falls back to the first block, which exists even in an empty document.
    if (index < 0 || index >= document->blockCount()) index = 0;
    const QTextBlock block = document->findBlockByNumber(index);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    FileDataEdit->setTextCursor(cursor);
    // With wrapping off this scroll bar counts in lines, so the index brings that line to the top
    // where enough text follows. Both bars are set after the cursor, since setTextCursor can
    // scroll by itself.
    FileDataEdit->verticalScrollBar()->setValue(index);
    FileDataEdit->horizontalScrollBar()->setValue(0);
}

void TTxtParseView::SettingChanged(QObject* sender) {
    // Before a file is chosen there is nothing to detect. Detection runs before DoChange, so
    // whoever hears of the change finds the detected values on the page.
    if (FileName.empty()) return;
    FieldCountEdit->setEnabled(MultiLineCheck->isChecked());
    DetectAndShow();
    DoChange(sender);
}

void TTxtParseView::EncodingChanged(QObject* sender) {
    LoadPreview();
    SettingChanged(sender);
}

void TTxtParseView::StartRowChanged(QObject* sender) {
    // Rows count from 1 and text blocks from 0: start row 3 selects block 2.
    SelectLine(GetStartRow() - 1);
    SettingChanged(sender);
}

void TTxtParseView::CustomEntry(QComboBox* combo, const std::string& caption, const std::string& prompt,
                                bool names) {
    const std::optional<std::string> entered = Dialogs().InputQuery(caption, prompt, "");
    if (!entered || entered->empty()) return;
    std::string text = *entered;
    // Only the exact names "TAB" and "WHITESPACE" stay whole, and only for the delimiter. Other
    // input is cut to its first character: "||" becomes "|", "tab" becomes "t", and as a quote
    // "TAB" becomes "T".
    if (!(names && (text == "TAB" || text == "WHITESPACE"))) text = std::string(UUtf8::Left(text, 1));
    if (combo->findText(ToQ(text), Qt::MatchExactly) < 0) combo->addItem(ToQ(text));
    combo->setCurrentIndex(combo->findText(ToQ(text), Qt::MatchExactly));
    // Qt signals no change when the entry was already the current one, so the handler is called
    // here to run detection in that case too.
    if (const TNotifyEvent handler = GetControlEvent(combo, "OnChange")) handler(combo);
}

void TTxtParseView::CustomDelimiterClick(QObject*) {
    CustomEntry(DelimiterCombo, "Custom Delimiter", "Delimiter", true);
}

void TTxtParseView::CustomQuoteClick(QObject*) { CustomEntry(QuoteCombo, "Custom Quote Char", "Quote Char", false); }

}  // namespace qm
