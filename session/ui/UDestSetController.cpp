/*
 * Keeps the destination set's model in two forms: the base's, and a checked TDestSetOptions
 * pointer.
 */
#include "session/ui/UDestSetController.h"

namespace qm {

void TDestSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    DestSetOptions = TRttiUtil::CastTo<TDataConvertModel, TDestSetOptions>(model);
}

}  // namespace qm
