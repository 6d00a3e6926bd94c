/*
 * Moves the delimited-text export settings between a page's controls and TTxtExportOptions. The
 * package finds the controls, the view reads and writes them, and the controller copies the values
 * to or from the model. The controls must be bound before the view is built, as its constructor
 * reads the delimiter the page starts with. That text fixes the file extension; after that, texts
 * remembered in the user's registry may replace what is shown. The view follows the texts of both
 * combos and writes them back when it is destroyed.
 */
#include "formats/ui/UTxtExportController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>

#include "foundation/URegUtil.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {

constexpr const char* kRegistryKey = "Software\\Brennick\\Quillmoor";

// Qt::MatchFixedString ignores case, so the hit is compared again: with "TAB" in the list, "tab"
// is not taken for it but goes to setCurrentText, which an editable combo shows as typed.
void SetText(QComboBox* combo, const std::string& text) {
    const int index = combo->findText(ToQ(text), Qt::MatchFixedString);
    if (index >= 0 && combo->itemText(index) == ToQ(text))
        combo->setCurrentIndex(index);
    else
        combo->setCurrentText(ToQ(text));
}

}  // namespace

void TTxtExportUIPackage::BindControls(QWidget* form) {
    DelimiterCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbDelimiter");
    QuoteCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbQuote");
    HeaderCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkHeader");
    ReplaceCRLFCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkReplaceCRLF");
    DelimiterCustomButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnDelimiterCustom");
    QuoteCustomButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnQuoteCustom");
    QuotedNumberCheck = UUIUtil::FindControl<QCheckBox>(form, "chkQuotedNumber");
    TrailingCheck = UUIUtil::FindControl<QCheckBox>(form, "chkAppendTrailing");
    BlobFieldSettingButton = UUIUtil::FindControl<QAbstractButton>(form, "btnBlobFieldSetting");
}

TTxtExportView::TTxtExportView(TTxtExportUIPackage& package) : Package(package) {
    if (Package.BlobFieldSettingButton)
        SetEvent(Package.BlobFieldSettingButton, "OnClick", [this](QObject* sender) { DoChange(sender); });
    SetEvent(Package.DelimiterCustomButton, "OnClick",
             [this](QObject*) { CustomValue("Custom Delimiter", "Delimiter", Package.DelimiterCombo); });
    SetEvent(Package.QuoteCustomButton, "OnClick",
             [this](QObject*) { CustomValue("Custom Quote", "Quote", Package.QuoteCombo); });
    // The extension comes from the page's own delimiter, read before a remembered text is applied:
    // a "|" page that then shows a remembered "," still has "txt". A page starting with another
    // text, such as ";", keeps an empty extension.
    const std::string shown = GetDelimiter();
    if (shown == "|") {
        FileExtension = "txt";
        const std::string last = URegUtil::ReadUserString(kRegistryKey, "Delimiter");
        if (!last.empty()) SetDelimiter(last);
    } else if (shown == ",") {
        FileExtension = "csv";
    } else if (shown == "TAB") {
        FileExtension = "tsv";
    }
    const std::string quote = URegUtil::ReadUserString(kRegistryKey, "QuotedBy");
    if (!quote.empty()) SetQuotedBy(quote);
    // Taken after the remembered texts are set, since the connections below report later changes
    // only; without this an untouched page would have nothing to write back.
    lastDelimiter_ = Package.DelimiterCombo->currentText();
    lastQuote_ = Package.QuoteCombo->currentText();
    QObject::connect(Package.DelimiterCombo, &QComboBox::currentTextChanged, Package.DelimiterCombo,
                     [this](const QString& text) { lastDelimiter_ = text; });
    QObject::connect(Package.QuoteCombo, &QComboBox::currentTextChanged, Package.QuoteCombo,
                     [this](const QString& text) { lastQuote_ = text; });
}

// An empty text is not written, so the value stored earlier stays. Both writes share one try
// block: when the first throws, the second is skipped. Nothing may escape, as an exception leaving
// a destructor ends the program.
TTxtExportView::~TTxtExportView() {
    try {
        if (!lastDelimiter_.isEmpty()) URegUtil::WriteUserString(kRegistryKey, "Delimiter", FromQ(lastDelimiter_));
        if (!lastQuote_.isEmpty()) URegUtil::WriteUserString(kRegistryKey, "QuotedBy", FromQ(lastQuote_));
    } catch (...) {
        // A settings store that cannot be written only loses the remembered texts.
    }
}

std::string TTxtExportView::GetDelimiter() const { return FromQ(Package.DelimiterCombo->currentText()); }
void TTxtExportView::SetDelimiter(const std::string& text) { SetText(Package.DelimiterCombo, text); }
std::string TTxtExportView::GetQuotedBy() const { return FromQ(Package.QuoteCombo->currentText()); }
void TTxtExportView::SetQuotedBy(const std::string& text) { SetText(Package.QuoteCombo, text); }

bool TTxtExportView::GetQuotedNumber() const {
    return Package.QuotedNumberCheck ? Package.QuotedNumberCheck->isChecked() : true;
}

void TTxtExportView::SetQuotedNumber(bool on) {
    if (Package.QuotedNumberCheck) Package.QuotedNumberCheck->setChecked(on);
}

bool TTxtExportView::GetHeader() const { return Package.HeaderCheck->isChecked(); }
void TTxtExportView::SetHeader(bool on) { Package.HeaderCheck->setChecked(on); }
bool TTxtExportView::GetTrailing() const { return Package.TrailingCheck ? Package.TrailingCheck->isChecked() : false; }

void TTxtExportView::SetTrailing(bool on) {
    if (Package.TrailingCheck) Package.TrailingCheck->setChecked(on);
}

bool TTxtExportView::GetReplaceCRLF() const { return Package.ReplaceCRLFCheck->isChecked(); }
void TTxtExportView::SetReplaceCRLF(bool on) { Package.ReplaceCRLFCheck->setChecked(on); }

// A cancelled or empty input leaves the combo alone. The search ignores case, unlike SetText:
// typing "tab" with "TAB" in the list selects "TAB" and adds nothing.
void TTxtExportView::CustomValue(const std::string& caption, const std::string& prompt, QComboBox* combo) {
    const std::optional<std::string> value = Dialogs().InputQuery(caption, prompt, "");
    if (!value || value->empty()) return;
    int index = combo->findText(ToQ(*value), Qt::MatchFixedString);
    if (index < 0) {
        combo->addItem(ToQ(*value));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void TTxtExportController::SetModel(TDataConvertModel* model) {
    TFileExportController::SetModel(model);
    TxtOptions = TRttiUtil::CastTo<TDataConvertModel, TTxtExportOptions>(model);
}

void TTxtExportController::InitUI(TUIPackage* package) {
    View = std::make_unique<TTxtExportView>(*CastPartPackage<TTxtExportUIPackage>(package));
}

// Optional boxes the page lacks still write their defaults over the model: QuotedNumber becomes
// true and Trailing false. FileExtension goes only this way; LoadSessionOptions does not read it
// back.
void TTxtExportController::SaveSessionOptions() {
    TTxtExportView& view = TxtView();
    TxtOptions->Delimiter = view.GetDelimiter();
    TxtOptions->QuotedBy = view.GetQuotedBy();
    TxtOptions->Header = view.GetHeader();
    TxtOptions->ReplaceCRLF = view.GetReplaceCRLF();
    TxtOptions->QuotedNumber = view.GetQuotedNumber();
    TxtOptions->Trailing = view.GetTrailing();
    TxtOptions->FileExtension = view.FileExtension;
}

// Events are off while the values go in, so that loading is not taken for an edit. The model's
// delimiter and quote replace the remembered texts the constructor showed.
void TTxtExportController::LoadSessionOptions() {
    TTxtExportView& view = TxtView();
    view.DetachEvents();
    view.SetDelimiter(TxtOptions->Delimiter);
    view.SetQuotedBy(TxtOptions->QuotedBy);
    view.SetHeader(TxtOptions->Header);
    view.SetReplaceCRLF(TxtOptions->ReplaceCRLF);
    view.SetQuotedNumber(TxtOptions->QuotedNumber);
    view.SetTrailing(TxtOptions->Trailing);
    view.AttachEvents();
}

void TTxtExportController::SourceChanged(TSourceOptions* source) {
    if (!source) return;
    View->DetachEvents();
    TxtView().SetHeader(source->HasColumnNames());
    View->AttachEvents();
}

}  // namespace qm
