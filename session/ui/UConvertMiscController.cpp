/*
 * Carries the error limit and log file name between the summary page's controls and the session
 * options. SetModel and InitUI must both have run before a save or load, as these use the pointers
 * set there. Each log file name that reaches the edit passes through LogFileChanged.
 */
#include "session/ui/UConvertMiscController.h"

#include "foundation/UDateTime.h"
#include "foundation/UFileUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"
#include "session/ui/UConvertMiscUIPackage.h"

namespace qm {

void TConvertMiscController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = TRttiUtil::CastTo<TDataConvertModel, TConvertMiscOptions>(model);
}

void TConvertMiscController::InitUI(TUIPackage* package) {
    auto* misc = CastPartPackage<TConvertMiscUIPackage>(package);
    ErrorsEdit = misc->ErrorsToAllowEdit;
    LogFileEdit = misc->LogFileEdit;
    LogFileEdit->setDirectInput(false);
    // Set before the default name below, so that the default is tested for writing too.
    events_.Set(LogFileEdit, "OnChange", [this](QObject* sender) { LogFileChanged(sender); });
    LogFileEdit->setFileName(
        ToQ(USystemUtil::GetAppDataSubfolder("Quillmoor") + FormatDateTime("yyyymmdd", Now()) + ".log"));
}

void TConvertMiscController::LogFileChanged(QObject*) {
    const std::string name = FromQ(LogFileEdit->fileName());
    // An empty name is accepted; this also ends the nested call made when a refused name is
    // cleared.
    if (name.empty()) return;
    const std::string error = UFileUtil::TestWriteFile(name);
    if (error.empty()) return;
    Dialogs().ShowWarning("Can not create log file \"" + name + "\": " + error + ", please select another file.");
    LogFileEdit->setFileName(QString());
}

void TConvertMiscController::SaveSessionOptions() {
    Options->ErrorsToAllow = ErrorsEdit->value();
    Options->LogFile = FromQ(LogFileEdit->fileName());
}

void TConvertMiscController::LoadSessionOptions() {
    ErrorsEdit->setValue(Options->ErrorsToAllow);
    LogFileEdit->setFileName(ToQ(Options->LogFile));
}

}  // namespace qm
