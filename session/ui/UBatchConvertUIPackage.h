#pragma once
#include "session/ui/UConvertUIPackage.h"

namespace qm {

// The packages of an N-to-N session: the run's item grid reports in the
// columns of the item map's grid.
class TBatchConvertUIPackage : public TConvertUIPackage {
    QM_CLASS(TBatchConvertUIPackage)
public:
    explicit TBatchConvertUIPackage(const TConvertTypeOptions& options);
};

}  // namespace qm
