/*
 * Joins the windows to the rest of the program and runs it. InstallQuillmoorGUI only stores a
 * runner; when called, the runner creates the application, sets the hooks through which other code
 * opens windows, shows the main window until the event loop ends and then clears the hooks. Setup
 * must come before the main window, and teardown after it but while the application still exists.
 */
#include "app/ui/UQuillmoorGUI.h"

#include <QTimer>
#include <exception>
#include <stdexcept>

#include "app/UAppSettings.h"
#include "app/ULogonBatchFileCreator.h"
#include "app/UQuillmoor.h"
#include "app/ui/TaskList.h"
#include "app/ui/TaskWizard.h"
#include "app/ui/UDialogFactory.h"
#include "app/ui/ULogonBatchFileCreateDlg.h"
#include "app/ui/UMainForm.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/ui/UDatabaseUIInit.h"
#include "foundation/UApp.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/ui/UExceptionReportDlg.h"
#include "foundation/ui/UNotifyUpdateDlg.h"
#include "platform/ui/UDialogService.h"
#include "session/UConvertApp.h"
#include "session/ui/USessionUIClassInit.h"

namespace qm {

namespace {

// Owns the factory between SetupGUI and TeardownGUI; GlobalSessionUIFactory only points to it.
std::unique_ptr<TQuillmoorSessionUIFactory>& UIFactory() {
    static std::unique_ptr<TQuillmoorSessionUIFactory> factory;
    return factory;
}

// Should the handler itself throw, the first error is logged, not the second.
void HandleEscaped(const std::exception& e) {
    try {
        TApp::GetInstance().HandleException(e);
    } catch (const std::exception&) {
        TLog::Global().Error(e.what());
    }
}

// QApplication keeps references to these, so they must outlive it.
int argcOfApp = 1;
char appName[] = "quillmoor";
char* argvOfApp[] = {appName, nullptr};

}  // namespace

TQuillmoorApplication::TQuillmoorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Catches what event handlers let through, since Qt does not support exceptions passing through
// its event loop. The event then counts as not handled.
bool TQuillmoorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleEscaped(e);
    } catch (...) {
        HandleEscaped(std::runtime_error("Unknown exception"));
    }
    return false;
}

void SetupGUI() {
    RegisterSessionUIClasses();
    InstallDatabaseDialogs();
    TDBLogon::SetMessageHook([](const std::string& message) { Dialogs().ShowWarning(message); });
    TExceptionStat::SetReportHandler([](const std::string& message) {
        try {
            ShowExceptionReport(message);
        } catch (const std::exception& e) {
            // No report window (its folder cannot be made): the error still shows.
            TLog::Global().Error(e.what());
            Dialogs().MessageDlg(message, TMsgDlgType::Error, mbOK);
        }
    });
    UIFactory() = std::make_unique<TQuillmoorSessionUIFactory>(*TConvertApp::GetInstance().SessionObjectFactory);
    GlobalSessionUIFactory = UIFactory().get();
    TLogonBatchFileCreator::SetDialogMaker(&TLogonBatchFileCreateDlg::NewDialog);
    InstallScheduledTaskWindows();
    // Hands out the address of the live connection's own option, or null when logged off.
    TNewTaskWizard::SetWindowLogon([]() -> TDBLogonOption* {
        if (!SourceDBObject || !SourceDBObject->GetLogon().IsConnected()) return nullptr;
        return &SourceDBObject->GetLogon().GetLogonOption();
    });
    TDialogFactory::SetUpdateCheck([] { TNotifyUpdateDlg::CheckUpdate(); });
    TAppSettings::Load();
}

void TeardownGUI() {
    UninstallScheduledTaskWindows();
    TNewTaskWizard::SetWindowLogon(nullptr);
    TNotifyUpdateDlg::AbortChecks();
    TDialogFactory::SetUpdateCheck(nullptr);
    TLogonBatchFileCreator::SetDialogMaker(nullptr);
    // Cleared before the factory is destroyed, so the pointer never dangles; a factory set by
    // someone else stays.
    if (GlobalSessionUIFactory == UIFactory().get()) GlobalSessionUIFactory = nullptr;
    UIFactory().reset();
    TExceptionStat::SetReportHandler(nullptr);
    TDBLogon::SetMessageHook(nullptr);
    // The logon forms are widgets: they go while the application is there.
    UninstallDatabaseDialogs();
}

TQuillmoorSessionUIFactory* QuillmoorSessionUIFactory() { return UIFactory().get(); }

void InstallQuillmoorGUI() {
    TQuillmoor::SetGUIRunner([](TQuillmoor& app) {
        TQuillmoorApplication application(argcOfApp, argvOfApp);
        QApplication::setApplicationName(QStringLiteral("Quillmoor"));
        SetupGUI();
        {
            // The inner block destroys the window before TeardownGUI removes what it uses.
            TMainForm mainForm;
            mainForm.show();
            // The zero timer fires once exec runs, after show; with the window as context it is
            // dropped if the window goes first.
            if (app.UpdateCheckRequested) QTimer::singleShot(0, &mainForm, [] { TNotifyUpdateDlg::NotifyUpdate(); });
            application.exec();
        }
        TeardownGUI();
    });
}

}  // namespace qm
