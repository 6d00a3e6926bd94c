#include "app/UConvertSessionCmdHandler.h"

#include <memory>

#include "app/UConsoleConvertOutputer.h"
#include "database/UDBTableStruct.h"
#include "foundation/Exception.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UMyIniFile.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UConvertSessionObjectFactory.h"

namespace qm {

namespace {

// The session's convert type is the process's current one while it runs.
class TCurrentConvertType {
public:
    explicit TCurrentConvertType(TConvertTypeOptions* options) { CurrentConvertTypeOptions = options; }
    ~TCurrentConvertType() { CurrentConvertTypeOptions = nullptr; }
    TCurrentConvertType(const TCurrentConvertType&) = delete;
    TCurrentConvertType& operator=(const TCurrentConvertType&) = delete;
};

// A file that is no session file at all is a bad parameter, named as such.
}  // namespace

void CheckSessionFile(const std::string& sessionFile) {
    // The INI reader's reading serves the session's load as well: the file is read once.
    const TMyIniFile ini(sessionFile);
    if (!ini.IsText())
        throw EInvalidSession("Invalid session file " + sessionFile + ": it is not a text file.");
    for (const char* section : {"Load", "Unload", "Convert"})
        if (ini.SectionExists(section)) return;
    throw EInvalidSession("Invalid session file " + sessionFile + ": it has no [Load], [Unload] or [Convert] section.");
}

void TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile) {
    Succeeded = false;
    ItemCount = FailedItems = TotalRecords = 0;
    CheckSessionFile(sessionFile);
    std::unique_ptr<TTaskSession> loaded;
    try {
        loaded = Factory.LoadSession(sessionFile);
    } catch (const EFOpenError& e) {
        // Loading reads the source and the table: when either is missing, the item has failed.
        ItemCount = FailedItems = 1;
        throw EItemFault(e.what());
    } catch (const ETableNotFound& e) {
        ItemCount = FailedItems = 1;
        throw EItemFault(e.what());
    }
    auto* session = TRttiUtil::CastTo<TTaskSession, TConvertSession>(loaded.get());
    std::unique_ptr<TOutputer> outputer = Factory.NewOutputer(sessionFile, logFile);
    if (Console) outputer = std::make_unique<TConsoleConvertOutputer>(std::move(outputer), *Console);
    const std::unique_ptr<TSessionExecutor> executor = Factory.NewExecutor(sessionFile);
    const TCurrentConvertType current(session->ConvertTypeOptions);
    executor->SetSession(session);
    executor->SetOutputer(outputer.get());
    executor->SetRunMode(1);
    const bool completed = executor->Execute();
    const auto* convert = TRttiUtil::CastTo<TSessionExecutor, TConvertSessionExecutor>(executor.get());
    Succeeded = completed && convert->AllSucceeded();
    ItemCount = convert->ItemCount;
    // Items a run never reached are not converted either.
    FailedItems = ItemCount - (convert->AttemptedItems - convert->FailedItems);
    TotalRecords = convert->TotalRecords;
}

}  // namespace qm
