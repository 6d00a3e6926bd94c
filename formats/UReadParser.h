#pragma once
#include "foundation/UObject.h"

namespace qm {

// Base of the detectors that find a source file's format.
class TReadParser : public TObject {
    QM_CLASS(TReadParser)
};

}  // namespace qm
