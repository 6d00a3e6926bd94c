#pragma once
#include "session/USourceOptions.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// The base of the controllers of one destination type.
class TDestController : public TDataConvertController {
    QM_CLASS(TDestController)
public:
    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    // The destination proposes names from the source; nothing in the base.
    virtual void UpdateFromSource(QObject*) {}
    // Shows what a run produced.
    virtual void ViewResult(QObject* sender) = 0;

    TSourceOptions* SourceOptions = nullptr;  // the session's current item; not owned
};

}  // namespace qm
