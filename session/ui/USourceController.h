#pragma once
#include <string>

#include "session/ui/UDataConvertController.h"

namespace qm {

// The base of the controllers of one source type.
class TSourceController : public TDataConvertController {
    QM_CLASS(TSourceController)
public:
    virtual void SetSetType(const std::string& setType) { SetType = setType; }
    // The named item (a downloaded file, the first file of a set) becomes
    // the page's current source.
    virtual void SetSourceItem(const std::string& name) = 0;

    std::string SetType = "SetType1To1";
};

}  // namespace qm
