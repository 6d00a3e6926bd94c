/*
 * Joins the two halves of a text source page, the file choice and the parse settings, to the parts
 * of one TTxtSourceOptions model. A new file name passes through FileChoiceChanged, which names
 * the source after it and hands it to the parse half, where settings are detected before the
 * change is reported. A changed parse setting goes straight to the source's ViewChanged. SetModel
 * and the UI set-up must come first, since the other methods use the option pointers and views
 * unchecked.
 */
#include "formats/ui/UTxtSourceController.h"

#include <algorithm>

#include "formats/UTxtParseUtil.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/UFileUtil.h"
#include "foundation/URttiUtil.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

// --- the file

void TTxtFileChoiceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    FileChoice = TRttiUtil::CastTo<TDataConvertModel, TTxtFileChoiceOptions>(model);
}

void TTxtFileChoiceController::InitUI(TUIPackage* package) {
    View = std::make_unique<TTxtFileChoiceView>(*CastPartPackage<TTxtFileChoiceUIPackage>(package));
}

TTxtFileChoiceView& TTxtFileChoiceController::FileView() const { return static_cast<TTxtFileChoiceView&>(*View); }

void TTxtFileChoiceController::LoadSessionOptions() {
    // Keeps the loaded name from being reported as a new file, which would start detection in the
    // parse half. SetFileName still checks the file itself, so a missing one is reported here too.
    TViewEventsOff off(*View);
    FileView().SetFileName(FileChoice->FileName);
}

void TTxtFileChoiceController::SaveSessionOptions() { FileChoice->FileName = FileView().GetFileName(); }

void TTxtFileChoiceController::SetFileName(const std::string& name) { FileView().SetFileName(name); }

// --- the parse settings

void TTxtParseController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    ParseOptions = TRttiUtil::CastTo<TDataConvertModel, TTxtParseOptions>(model);
}

void TTxtParseController::InitUI(TUIPackage* package) {
    View = std::make_unique<TTxtParseView>(*CastPartPackage<TTxtParseUIPackage>(package));
}

TTxtParseView& TTxtParseController::ParseView() const { return static_cast<TTxtParseView&>(*View); }

// The view changes its controls with events off, so no control reports the new file; the explicit
// ViewChanged does it once for all of them.
void TTxtParseController::FileChanged(const std::string& fileName) {
    ParseView().SetFileName(fileName);
    ViewChanged(nullptr);
}

void TTxtParseController::LoadSessionOptions() {
    // Setting the start row runs detection and saves the page into the model:
    // the loaded values are taken first.
    const TTxtParseOptions loaded = *ParseOptions;
    // The file name goes first because it resets the page. The start row follows with events still
    // on, so that its line is selected and detection uses it; row 3 selects the preview line with
    // index 2.
    TTxtParseView& view = ParseView();
    view.SetFileName(loaded.FileName);
    view.SetStartRow(loaded.StartRow);
    // From here on events are off, or detection would replace the saved delimiter and quote again.
    TViewEventsOff off(view);
    view.SetEncoding(loaded.EncodingName);
    view.SetHeader(loaded.Header);
    view.SetMultiLine(loaded.MultiLine);
    view.SetDelimiterText(UTxtParseUtil::DelimiterToName(loaded.Delimiter));
    view.SetQuoteText(UTxtParseUtil::QuoteToText(loaded.QuoteChar));
    if (loaded.ColumnCount > 0) view.SetColumnCount(loaded.ColumnCount);
    *ParseOptions = loaded;
}

void TTxtParseController::SaveSessionOptions() {
    const TTxtParseView& view = ParseView();
    ParseOptions->FileName = view.GetFileName();
    ParseOptions->EncodingName = view.GetEncoding();
    ParseOptions->StartRow = view.GetStartRow();
    ParseOptions->Header = view.GetHeader();
    ParseOptions->MultiLine = view.GetMultiLine();
    ParseOptions->Delimiter = UTxtParseUtil::DelimiterFromName(view.GetDelimiterText());
    ParseOptions->QuoteChar = UTxtParseUtil::QuoteFromText(view.GetQuoteText());
    ParseOptions->ColumnCount = view.GetColumnCount();
}

// --- the source

TTxtSourceController::TTxtSourceController()
    : FileChoiceController(std::make_unique<TTxtFileChoiceController>()),
      ParseController(std::make_unique<TTxtParseController>()) {
    FileChoiceController->OnChange = [this](QObject* sender) { FileChoiceChanged(sender); };
    ParseController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    AddSubController(FileChoiceController.get());
    AddSubController(ParseController.get());
}

TTxtSourceController::~TTxtSourceController() = default;

void TTxtSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    TxtOptions = TRttiUtil::CastTo<TDataConvertModel, TTxtSourceOptions>(model);
    // Each half works on a part of this same model, so what it saves can be read through
    // TxtOptions at once, as FileChoiceChanged does.
    FileChoiceController->SetModel(TxtOptions->FileChoice.get());
    ParseController->SetModel(TxtOptions->ParseOptions.get());
}

void TTxtSourceController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TTxtSourceUIPackage>(UIPackage);
    FileChoiceController->SetUIPackage(package->FileChoicePackage.get());
    ParseController->SetUIPackage(package->ParsePackage.get());
}

void TTxtSourceController::SetSetType(const std::string& setType) {
    TSourceController::SetSetType(setType);
    // Only the list entry goes: the controller itself lives on, since SetSourceItem still uses it.
    // The set type is not looked at, so even "SetType1To1" would remove the entry.
    std::erase(SubControllers, FileChoiceController.get());
}

// The page's file edit reports the new file; a page without one is told directly.
void TTxtSourceController::SetSourceItem(const std::string& name) {
    if (FileChoiceController->FileView().DataFileEdit) return FileChoiceController->SetFileName(name);
    TxtOptions->FileChoice->FileName = name;
    FileChoiceChanged(nullptr);
}

// The name is read from the model, so it must be stored there before this runs. The item names are
// set first, because FileChanged ends by reporting the change.
void TTxtSourceController::FileChoiceChanged(QObject*) {
    const std::string file = TxtOptions->FileChoice->FileName;
    TxtOptions->ItemName = TxtOptions->ItemTitle = UFileUtil::ExtractFileNameWithoutExt(file);
    ParseController->FileChanged(file);
}

}  // namespace qm
