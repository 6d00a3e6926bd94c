/*
 * Connects the folder page's controls to a folder scan and to the session's folder options. A
 * changed folder, filter or recursion discards the last scan and points the user to the Preview
 * button, which scans again and reports the number of files and the first one. Validate reuses
 * that scan if it found files and otherwise runs its own. The controller copies values between the
 * page and FolderOptions, so SetModel and InitUI must both have run before the options are loaded
 * or saved.
 */
#include "formats/ui/UFolderChoiceController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolTip>
#include <filesystem>

#include "formats/ui/UFolderChoiceUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

// Copies the control pointers out of the package, then hooks up the events. FirstFileLabel may be
// null, which is why its uses are guarded; the other controls are used without a test.
TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage& package)
    : DataFolderEdit(package.DataFolderEdit),
      FilterCombo(package.FilterCombo),
      RecursiveCheck(package.RecursiveCheck),
      FileCountLabel(package.FileCountLabel),
      PreviewButton(package.PreviewButton),
      MoveFilesCheck(package.MoveFilesCheck),
      MoveToFolderEdit(package.MoveToFolderEdit),
      FirstFileLabel(package.FirstFileLabel),
      FileNameAsColumnCheck(package.FileNameAsColumnCheck),
      WithoutExtCheck(package.WithoutExtCheck) {
    const auto changed = [this](QObject* sender) { FolderSettingsChanged(sender); };
    SetEvent(DataFolderEdit, "OnChange", changed);
    AddControlEvent(DataFolderEdit, "OnChange");
    // The filter is typed or chosen.
    SetEvent(FilterCombo, "OnChange", changed);
    AddControlEvent(FilterCombo, "OnChange");
    SetEvent(RecursiveCheck, "OnClick", changed);
    AddControlEvent(RecursiveCheck, "OnClick");
    SetEvent(PreviewButton, "OnClick", [this](QObject* sender) { Preview(sender); });
    // The move-to edit can be used just while moving is ticked.
    SetEvent(MoveFilesCheck, "OnClick", [this](QObject*) { MoveToFolderEdit->setEnabled(MoveFilesCheck->isChecked()); });
    SetEvent(FileNameAsColumnCheck, "OnClick",
             [this](QObject*) { WithoutExtCheck->setEnabled(FileNameAsColumnCheck->isChecked()); });
    // The click handlers have not run yet, so the two dependent controls are brought in line with
    // their check boxes here.
    MoveToFolderEdit->setEnabled(MoveFilesCheck->isChecked());
    WithoutExtCheck->setEnabled(FileNameAsColumnCheck->isChecked());
}

std::string TFolderChoiceView::GetDataFolder() const { return FromQ(DataFolderEdit->text()); }

void TFolderChoiceView::SetDataFolder(const std::string& folder) {
    // A text of nothing but blanks is refused too, and the edit keeps what it held before.
    if (UStringUtil::Trim(folder).empty()) {
        Dialogs().ShowMessage("Please select a data folder.");
        UUIUtil::FocusIfEnabled(DataFolderEdit);
        return;
    }
    DataFolderEdit->setText(ToQ(folder));
}

std::string TFolderChoiceView::GetFilter() const { return FromQ(FilterCombo->currentText()); }
void TFolderChoiceView::SetFilter(const std::string& filter) { FilterCombo->setCurrentText(ToQ(filter)); }
bool TFolderChoiceView::GetRecursive() const { return RecursiveCheck->isChecked(); }
void TFolderChoiceView::SetRecursive(bool on) { RecursiveCheck->setChecked(on); }
bool TFolderChoiceView::GetFileNameAsColumn() const { return FileNameAsColumnCheck->isChecked(); }
void TFolderChoiceView::SetFileNameAsColumn(bool on) { FileNameAsColumnCheck->setChecked(on); }
bool TFolderChoiceView::GetWithoutExt() const { return WithoutExtCheck->isChecked(); }
void TFolderChoiceView::SetWithoutExt(bool on) { WithoutExtCheck->setChecked(on); }
bool TFolderChoiceView::GetMoveFiles() const { return MoveFilesCheck->isChecked(); }

void TFolderChoiceView::SetMoveFiles(bool on) {
    MoveFilesCheck->setChecked(on);
    // Set here directly because QCheckBox::setChecked does not emit clicked, so a handler for
    // clicks would not see this change.
    MoveToFolderEdit->setEnabled(on);
}

std::string TFolderChoiceView::GetMoveToFolder() const { return FromQ(MoveToFolderEdit->text()); }
void TFolderChoiceView::SetMoveToFolder(const std::string& folder) { MoveToFolderEdit->setText(ToQ(folder)); }

void TFolderChoiceView::ShowItemCount(std::int64_t count) {
    FileCountLabel->setText(ToQ("Files : " + std::to_string(count)));
}

void TFolderChoiceView::SetFirstFileText(const std::string& file) {
    if (FirstFileLabel) FirstFileLabel->setText(ToQ("First File : " + file));
}

void TFolderChoiceView::FolderSettingsChanged(QObject*) {
    // The old count belongs to the old settings. Once it is dropped, the labels go back to their
    // bare captions and Validate has to scan again.
    Scanner.Reset();
    FileCountLabel->setText("Files :");
    if (FirstFileLabel) FirstFileLabel->setText("First File :");
    Hint = "Click \"Preview\" button to see the chanage";
    // QToolTip::showText expects screen coordinates, hence the mapping of the button's centre. The
    // hint stays for HintMilliseconds, which is 5 seconds.
    QToolTip::showText(PreviewButton->mapToGlobal(PreviewButton->rect().center()), ToQ(Hint), PreviewButton,
                       QRect(), HintMilliseconds);
}

// Scans with what the controls show now, not with what the model holds. The settings must be in
// place before Scan; the callers then read the result from Scanner.
void TFolderChoiceView::ScanForView() {
    Scanner.Reset();
    Scanner.SetFolder(GetDataFolder());
    Scanner.SetMask(GetFilter());
    Scanner.SetRecursive(GetRecursive());
    Scanner.Scan();
}

void TFolderChoiceView::Preview(QObject* sender) {
    Hint.clear();
    QToolTip::hideText();
    ScanForView();
    ShowItemCount(Scanner.Count);
    SetFirstFileText(Scanner.FirstFile);
    // The change is passed on only when there is a file to work with. With the filter "*.csv" and
    // no match, the user reads "No *.csv file in this folder." instead.
    if (Scanner.Count > 0)
        DoChange(sender);
    else
        Dialogs().ShowMessage("No " + GetFilter() + " file in this folder.");
}

bool TFolderChoiceView::Validate() {
    // Shows the message, moves the focus to the control at fault and returns false, so that a
    // check can return its result directly.
    const auto refuse = [](const std::string& message, QWidget* control) {
        Dialogs().ShowMessage(message);
        UUIUtil::FocusIfEnabled(control);
        return false;
    };
    const std::string folder = GetDataFolder();
    if (folder.empty()) return refuse("Please select data folder.", DataFolderEdit);
    // The move-to folder is checked only while moving is switched on; a leftover text in the
    // disabled edit does not block the page.
    if (GetMoveFiles()) {
        const std::string moveTo = GetMoveToFolder();
        std::error_code ec;
        if (moveTo.empty()) return refuse("Please select Move To Folder.", MoveToFolderEdit);
        // The overload with an error code does not throw. A missing path and a path that names a
        // plain file both give false and are refused alike.
        if (!std::filesystem::is_directory(moveTo, ec))
            return refuse("The Move To Folder \"" + moveTo + "\" not exists.", MoveToFolderEdit);
        if (moveTo == folder) return refuse("The Move To Folder can not same to Data Folder.", MoveToFolderEdit);
    }
    // A preview that found files is not repeated. A count of 0 can mean that nothing was scanned
    // since the last change, so the folder is scanned before the answer is given.
    if (Scanner.Count == 0) ScanForView();
    if (Scanner.Count > 0) return true;
    UUIUtil::FocusIfEnabled(DataFolderEdit);
    return false;
}

void TFolderChoiceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // The folder settings are reached by casting the same model to its options part; FolderOptions
    // points into the model and owns nothing. Load and save use it without a null test.
    FolderOptions = TRttiUtil::CastTo<TDataConvertModel, TFolderChoiceOptions>(model);
}

void TFolderChoiceController::InitUI(TUIPackage* package) {
    View = std::make_unique<TFolderChoiceView>(*CastPartPackage<TFolderChoiceUIPackage>(package));
}

// The cast holds because InitUI puts a TFolderChoiceView into View; calling this before InitUI
// would dereference an empty pointer.
TFolderChoiceView& TFolderChoiceController::FolderView() const { return static_cast<TFolderChoiceView&>(*View); }

void TFolderChoiceController::LoadSessionOptions() {
    TFolderChoiceView& view = FolderView();
    // Lives to the end of the method, so that filling the controls is not taken for edits by the
    // user.
    TViewEventsOff off(view);
    view.SetDataFolder(FolderOptions->DataFolder);
    view.SetFilter(FolderOptions->Filter);
    view.SetRecursive(FolderOptions->Recursive);
    view.SetFileNameAsColumn(FolderOptions->AddFileNameColumn);
    view.SetWithoutExt(FolderOptions->FileNameWithoutExt);
    view.SetMoveFiles(FolderOptions->MoveFiles);
    view.SetMoveToFolder(FolderOptions->MoveToFolder);
    // The labels come after the settings because FolderSettingsChanged would wipe them. Their
    // values come from the model, without a scan by this page.
    view.ShowItemCount(static_cast<std::int64_t>(FolderOptions->GetItemCount()));
    view.SetFirstFileText(FolderOptions->GetFirstItem());
}

void TFolderChoiceController::SaveSessionOptions() {
    const TFolderChoiceView& view = FolderView();
    FolderOptions->DataFolder = view.GetDataFolder();
    FolderOptions->Filter = view.GetFilter();
    FolderOptions->Recursive = view.GetRecursive();
    FolderOptions->AddFileNameColumn = view.GetFileNameAsColumn();
    FolderOptions->FileNameWithoutExt = view.GetWithoutExt();
    FolderOptions->MoveFiles = view.GetMoveFiles();
    // Stored even while moving is off, so the folder typed earlier is still there when the option
    // is ticked again.
    FolderOptions->MoveToFolder = view.GetMoveToFolder();
}

}  // namespace qm
