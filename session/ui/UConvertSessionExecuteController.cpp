#include "session/ui/UConvertSessionExecuteController.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "foundation/UConvertTypes.h"
#include "foundation/UExceptionStat.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UQueuedOutputers.h"

namespace qm {

namespace {

// A run from a database into files may wait on a long statement (the
// source's select, its count), which Stop interrupts. A run that writes into a
// database is never interrupted: what it wrote is committed as a stopped run ends.
std::string ItemType(const std::string& type) {
    return UConvertTypes::IsSetType(type) ? UConvertTypes::StripSetSuffix(type) : type;
}

bool InterruptsOnStop(const TConvertSession& session) {
    const TConvertTypeOptions& types = *session.ConvertTypeOptions;
    return !TConvertSessionObjectFactory::IsFileSourceType(ItemType(types.SourceType)) &&
           ItemType(types.DestType) != "Table";
}

}  // namespace

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : Executor(std::make_unique<TConvertSessionExecutor>()),
      Outputer(std::make_unique<TProgressConvertOutputer>()),
      Task(std::make_unique<TBackgroundTask>()),
      LogLines(std::make_unique<TProgressConvertOutputer>()),
      RunOutputer(std::make_unique<TQueuedConvertOutputer>(*Task, *Outputer, *LogLines)) {
    Executor->SetOutputer(RunOutputer.get());
    QObject::connect(Task.get(), &TBackgroundTask::Finished, Task.get(), [this] {
        connectionUses_.clear();
        // A Stop that came after the run's last line.
        RunOutputer->FlushLog();
        if (OnRunFinished) OnRunFinished(result_);
    });
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() {
    // The worker first: it uses the executor, the sinks, the session and the connections.
    Task.reset();
    connectionUses_.clear();
}

void TConvertSessionExecuteController::InitUI(TUIPackage* package) {
    const TOutputUIPackage& output = *CastPartPackage<TConvertExecuteUIPackage>(package)->OutputPackage;
    Outputer->SetControls(output.ConvertBar, output.MessageLabel, output.NotifyLabel, output.PercentLabel,
                          output.OutputMemo);
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
    Session = session;
    Executor->SetSession(session);
}

bool TConvertSessionExecuteController::Run() { return ConnectLogons() && StartRun(); }

void TConvertSessionExecuteController::Stop() {
    // Once per run: the run itself says "Stopped". The windows keep their titles.
    if (!IsRunning() || Task->Cancelled()) return;
    Outputer->UserStopped = true;
    Task->Cancel();
}

bool TConvertSessionExecuteController::ConnectLogons() {
    bool result = true;
    if (SourceDBObject) result = SourceDBObject->GetLogon().EnsureConnected();
    if (TargetDBObject && result) result = TargetDBObject->GetLogon().EnsureConnected();
    return result;
}

bool TConvertSessionExecuteController::StartRun() {
    if (IsRunning()) return false;
    // The log file is written on the run's thread; the page only shows.
    LogLines->SetLogFile(Session->MiscOptions->LogFile);
    Outputer->UserStopped = false;
    // The report after the run is about the run: what was logged before it was dealt with then.
    TExceptionStat::Clear();
    LogLines->Monitor->UnitWord = Outputer->Monitor->UnitWord;
    Outputer->SetLogFile("");
    TUniConnection* connection =
        SourceDBObject && InterruptsOnStop(*Session) ? &SourceDBObject->GetConnection() : nullptr;
    result_ = false;
    for (TDBObjectFactory* database : {SourceDBObject, TargetDBObject})
        if (database) connectionUses_.push_back(std::make_unique<TUniConnection::TUse>(&database->GetConnection()));
    return Task->Start(
        [this] {
            RunOutputer->Reset();
            RunOutputer->Output("Converting...");
            result_ = Executor->Execute();
            RunOutputer->FlushLog();
        },
        [this, connection] {
            Executor->Stop();
            if (connection) connection->Interrupt();
        });
}

bool TConvertSessionExecuteController::IsRunning() const { return Task->Running(); }

void TConvertSessionExecuteController::WaitForRun() { Task->Wait(); }

}  // namespace qm
