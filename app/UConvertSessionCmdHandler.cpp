#include "app/UConvertSessionCmdHandler.h"

#include <memory>

#include "app/UConsoleConvertOutputer.h"
#include "foundation/UConvertTypeOptions.h"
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

}  // namespace

void TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile) {
    Succeeded = false;
    ItemCount = FailedItems = TotalRecords = 0;
    const std::unique_ptr<TTaskSession> loaded = Factory.LoadSession(sessionFile);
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
