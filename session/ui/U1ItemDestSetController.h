#pragma once
#include "session/ui/UDestSetController.h"

namespace qm {

// The destination of 1-to-1 and N-to-1 sessions: the destination controller
// of the type is the whole set and binds to the set's own package.
class T1ItemDestSetController : public TDestSetController {
    QM_CLASS(T1ItemDestSetController)
public:
    explicit T1ItemDestSetController(const std::string& destType);

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    // Also hands the current item source options to the destination controller.
    void SetSourceSetOptions(TSourceSetOptions* sourceSet) override;
    void SourceSetChanged(QObject* sender) override { DestController->UpdateFromSource(sender); }
    void ViewResult(QObject* sender) override { DestController->ViewResult(sender); }
};

}  // namespace qm
