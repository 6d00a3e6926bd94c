#include "session/ui/UConvertSessionSaveLoadAgent.h"

#include <exception>

#include "foundation/ULog.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "session/UConvertApp.h"
#include "session/ui/UBackgroundTask.h"

namespace qm {

TConvertSessionSaveLoadAgent::TConvertSessionSaveLoadAgent() : load_(std::make_unique<TBackgroundTask>()) {
    QObject::connect(load_.get(), &TBackgroundTask::Finished, load_.get(),
                     [this] { RunGuarded([this] { SourceRead(); }); });
}

TConvertSessionSaveLoadAgent::~TConvertSessionSaveLoadAgent() { StopLoad(); }

bool TConvertSessionSaveLoadAgent::SaveOnClose() {
    try {
        FormMapper->SaveAll();
        if (!TSessionManager::ShouldSave(*Session)) return true;
        const bool valid = FormMapper->ValidateAll();
        if (valid) TConvertApp::GetInstance().SessionManager->SaveSession(*Session);
        return valid;
    } catch (const std::exception& e) {
        // Closing now would lose the edits that could not be saved.
        TLog::Global().Error(e.what());
        Dialogs().MessageDlg(e.what(), TMsgDlgType::Error, mbOK);
        return false;
    }
}

bool TConvertSessionSaveLoadAgent::SaveConfig() {
    if (!FormMapper->ValidateAll()) return false;
    FormMapper->SaveAll();
    return TConvertApp::GetInstance().SessionManager->SaveSession(*Session);
}

void TConvertSessionSaveLoadAgent::LoadSession(const std::string& fileName) {
    StopLoad();
    Session->LoadFromFile(fileName);
    // The pages show the source's columns and the table's fields: read them once here. A table
    // is read through the window's connection, so only a file goes to the background task; the
    // window leaves the source's model alone until the task has ended.
    if (!Session->SourceReadsFile()) {
        Session->RefreshModels();
        FormMapper->LoadAll();
        return;
    }
    if (OnLoading) OnLoading(true);
    load_->Start([session = Session] { session->RefreshSourceModel(); });
}

bool TConvertSessionSaveLoadAgent::Loading() const { return load_->Running(); }

void TConvertSessionSaveLoadAgent::StopLoad() {
    if (!load_->Running()) return;
    load_->Cancel();
    load_->Wait();
}

void TConvertSessionSaveLoadAgent::SourceRead() {
    if (OnLoading) OnLoading(false);
    if (load_->Cancelled()) return;
    std::exception_ptr failure = load_->Failure();
    if (!failure) {
        try {
            Session->RefreshOtherModels();
            FormMapper->LoadAll();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!OnLoaded) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    OnLoaded(failure);
}

}  // namespace qm
