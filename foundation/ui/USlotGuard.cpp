/*
 * Catches whatever an event handler throws and passes it to the application, or to the log and an
 * error box when there is none.
 */
#include "foundation/ui/USlotGuard.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "foundation/UApp.h"
#include "foundation/ULog.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {

// GetInstance throwing is taken as the sign that no application exists.
bool HasApplication() {
    try {
        TApp::GetInstance();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Handle(const std::exception& e) {
    if (HasApplication()) {
        TApp::GetInstance().HandleException(e);
        return;
    }
    TLog::Global().Error(e.what());
    Dialogs().MessageDlg(e.what(), TMsgDlgType::Error, mbOK);
}

}  // namespace

void RunGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        Handle(e);
    } catch (...) {
        Handle(std::runtime_error("Unknown exception"));
    }
}

}  // namespace qm
