#pragma once
#include <cstddef>

#include "foundation/UDataConvertModel.h"
#include "session/UDestSetOptions.h"
#include "session/USourceSetOptions.h"

namespace qm {

// Pairs the items of the source set with those of the destination set.
class TItemMapOptions : public TDataConvertModel {
    QM_CLASS(TItemMapOptions)
public:
    virtual void SetSourceSetOptions(TSourceSetOptions* sourceSet) { SourceSetOptions = sourceSet; }
    virtual void SetDestSetOptions(TDestSetOptions* destSet) { DestSetOptions = destSet; }
    virtual std::size_t GetItemCount() { return SourceSetOptions->GetItemCount(); }
    // Item index (0-based) becomes the current item of both sets.
    virtual void SelectItem(std::size_t index) = 0;
    // After each item of a run.
    virtual void AfterConvertItem(std::size_t) {}

    TSourceSetOptions* SourceSetOptions = nullptr;  // not owned
    TDestSetOptions* DestSetOptions = nullptr;      // not owned
};

}  // namespace qm
