#pragma once
#include <memory>

#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/UProgressConvertOutputer.h"

namespace qm {

// Starts and stops the runs of a wizard on its convert page. Its executor
// and outputer serve every run; the run stays on the window's thread and
// lets the window handle its events about every 100 ms, so Stop can act.
class TConvertSessionExecuteController : public TDataConvertController {
    QM_CLASS(TConvertSessionExecuteController)
public:
    TConvertSessionExecuteController();
    ~TConvertSessionExecuteController() override;

    // The package must be a TConvertExecuteUIPackage.
    void InitUI(TUIPackage* package) override;
    void SetSession(TConvertSession* session);
    // Connects the logons, then runs; false when a logon cannot be made.
    virtual bool Run();
    // Asks the run to stop; the application's title tells it.
    void Stop();
    // Re-opens dead connections of the source and target databases; a
    // failure has been shown by the logon.
    bool ConnectLogons();
    // The run's log file from the session, the displays cleared, "Converting...".
    bool StartRun();

    TConvertSession* Session = nullptr;  // not owned
    std::unique_ptr<TConvertSessionExecutor> Executor;
    std::unique_ptr<TProgressConvertOutputer> Outputer;
};

}  // namespace qm
