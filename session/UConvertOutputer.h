#pragma once
#include "foundation/UOutputer.h"
#include "session/UConvertStatus.h"

namespace qm {

// An outputer bound to the status of a run: its handlers receive the
// status's events.
class TConvertOutputer : public TOutputer {
    QM_CLASS(TConvertOutputer)
public:
    void SetStatus(TConvertStatus* status) { Status = status; }
    // Points the five events of Status (the status given, when none was set
    // before) at the handlers.
    void Attach(TConvertStatus* status) override;

    virtual void HandleError(TConvertStatus* status) = 0;
    virtual void HandleNotify(TConvertStatus* status) = 0;
    virtual void HandleStart(TConvertStatus* status) = 0;
    virtual void HandleEnd(TConvertStatus* status) = 0;
    // Comes at most about every 100 ms while records are converted.
    virtual void HandleProgress(TConvertStatus* status) = 0;

    TConvertStatus* Status = nullptr;  // not owned
};

}  // namespace qm
