#include "session/ui/UConvertSessionSaveLoadAgent.h"

#include <exception>

#include "foundation/ULog.h"
#include "platform/ui/UDialogService.h"
#include "session/UConvertApp.h"

namespace qm {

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
    Session->LoadFromFile(fileName);
    // The pages show the source's columns and the table's fields: read them once here.
    Session->RefreshModels();
    FormMapper->LoadAll();
}

}  // namespace qm
