#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "services/dac/UUniConnection.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/UProgressConvertOutputer.h"

namespace qm {

class TBackgroundTask;
class TQueuedConvertOutputer;

// Starts and stops the runs of a wizard on its convert page. Its executor
// and outputer serve every run. A run goes on a worker thread: the window
// stays live, the page's displays follow the run through queued reports,
// and Stop reaches the record loop, a document open or line count (the
// task's cancel flag) and, when the source is a database, the statement
// under way (its interrupt).
class TConvertSessionExecuteController : public TDataConvertController {
    QM_CLASS(TConvertSessionExecuteController)
public:
    TConvertSessionExecuteController();
    // Stops a run under way and waits for it.
    ~TConvertSessionExecuteController() override;

    // The package must be a TConvertExecuteUIPackage.
    void InitUI(TUIPackage* package) override;
    void SetSession(TConvertSession* session);
    // Connects the logons, then starts the run; false when a logon cannot be
    // made or a run is under way. The run's end comes to OnRunFinished.
    virtual bool Run();
    // Asks the run under way to stop, once; the run's own lines say so.
    void Stop();
    // Re-opens dead connections of the source and target databases; a
    // failure has been shown by the logon.
    bool ConnectLogons();
    // The run's log file from the session, then on the worker: the displays
    // cleared, "Converting...", the executor. False when a run is under way.
    bool StartRun();
    bool IsRunning() const;
    // Blocks until the run under way has ended and its reports are shown.
    void WaitForRun();

    TConvertSession* Session = nullptr;  // not owned
    std::unique_ptr<TConvertSessionExecutor> Executor;
    std::unique_ptr<TProgressConvertOutputer> Outputer;  // the page's displays
    std::unique_ptr<TBackgroundTask> Task;
    // On the GUI thread when a run has ended: the executor's result (false
    // when an error ended the run outside its items).
    std::function<void(bool result)> OnRunFinished;

protected:
    // The run log's lines, written on the run's thread as the page shows them.
    std::unique_ptr<TProgressConvertOutputer> LogLines;
    // The executor's own sinks: they hand every report to the page's.
    std::unique_ptr<TQueuedConvertOutputer> RunOutputer;

private:
    bool result_ = false;
    // The connections the run uses, held while it goes on: the window leaves them alone.
    std::vector<std::unique_ptr<TUniConnection::TUse>> connectionUses_;
};

}  // namespace qm
