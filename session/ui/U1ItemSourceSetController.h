#pragma once
#include "session/ui/USourceSetController.h"

namespace qm {

// The source of a 1-to-1 session: the item source controller of the type
// is the whole set and binds to the set's own package.
class T1ItemSourceSetController : public TSourceSetController {
    QM_CLASS(T1ItemSourceSetController)
public:
    explicit T1ItemSourceSetController(const std::string& sourceType);

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
};

}  // namespace qm
