#pragma once
#include "session/USourceOptions.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// The base of the controllers of the place where the items of an N-to-N
// destination go.
class TDestSetContainController : public TDataConvertController {
    QM_CLASS(TDestSetContainController)
public:
    virtual void UpdateFromSource(TSourceOptions*) {}
};

}  // namespace qm
