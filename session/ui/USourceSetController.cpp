/*
 * Keeps a typed pointer to the source set's model and passes a chosen item on to the source
 * controller.
 */
#include "session/ui/USourceSetController.h"

namespace qm {

void TSourceSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    SourceSetOptions = TRttiUtil::CastTo<TDataConvertModel, TSourceSetOptions>(model);
}

void TSourceSetController::SetSourceItem(const std::string& name) {
    // Without a source controller the name is dropped.
    if (SourceController) SourceController->SetSourceItem(name);
}

}  // namespace qm
