#pragma once
#include <vector>

#include "foundation/UObject.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// Loads, saves and validates every part controller of a session at once.
class TConvertSessionFormMapper : public TObject {
    QM_CLASS(TConvertSessionFormMapper)
public:
    void AddController(TDataConvertController* controller) { Controllers.push_back(controller); }
    void LoadAll();
    void SaveAll();
    // False at the first controller that fails.
    bool ValidateAll();

    std::vector<TDataConvertController*> Controllers;  // not owned
};

}  // namespace qm
