/*
 * Builds the application in two stages and takes it down again. The constructor registers the
 * single instance; AfterConstruction then fills in the parts through the descendant's hooks and
 * links the session manager to the batch-file creator. GetInstance serves the registered object
 * afterwards.
 */
#include "session/UConvertApp.h"

#include <cstdio>

#include "foundation/Exception.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"

namespace qm {

TConvertApp::TConvertApp(const std::string& exePath, std::vector<std::string> params)
    : TDataApp(exePath, std::move(params)) {
    if (TApp::HasInstance()) throw EAbort();
    SetInstance(this);
}

TConvertApp::~TConvertApp() {
    // Cleared before the factory is freed, and only while it still points at this one, so another
    // factory's registration survives.
    if (GlobalSessionObjectFactory == SessionObjectFactory.get()) GlobalSessionObjectFactory = nullptr;
    SessionObjectFactory.reset();
    // Goes before the batch-file creator, to which it holds a plain pointer.
    SessionManager.reset();
    BatchFileCreator.reset();
}

void TConvertApp::AfterConstruction() {
    try {
        CreateSessionObjectFactory();
        CreateDBObjects();
        GlobalSessionObjectFactory = SessionObjectFactory.get();
        FixedDateTimeText = UseFixedDateTimeText();
        BatchFileCreator = NewBatchFileCreator(GetSourceLogonOption(), GetTargetLogonOption());
        SessionManager = std::make_unique<TSessionManager>();
        SessionManager->BatchFileCreator = BatchFileCreator.get();
    } catch (const EAbort&) {
        // An abort passes on without being logged or reported here.
        throw;
    } catch (const std::exception& e) {
        TLog::Global().Error(e.what());
        // Without a window nobody could answer a report: the message goes to
        // the error stream instead.
        if (IsCommandLine())
            std::fprintf(stderr, "%s: %s\n", AppName.c_str(), e.what());
        else
            TExceptionStat::ShowReport(e.what());
        throw EAbort();
    }
}

TConvertApp& TConvertApp::GetInstance() {
    if (!TApp::HasInstance()) throw Exception("TConvertApp not create.");
    return *TRttiUtil::CastTo<TApp, TConvertApp>(&TApp::GetInstance());
}

}  // namespace qm
