#pragma once
#include <string>

#include "session/ui/UPartUIPackage.h"

namespace qm {

// The base of the packages of one source type; the set type says which
// controls a page of that shape has.
class TSourceUIPackage : public TPartUIPackage {
    QM_CLASS(TSourceUIPackage)
public:
    std::string SetType = "SetType1To1";
};

}  // namespace qm
