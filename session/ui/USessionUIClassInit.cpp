/*
 * Registers the session UI's classes by unit and class name, then installs the save dialogs, so
 * that code below the UI can reach both.
 */
#include "session/ui/USessionUIClassInit.h"

#include "foundation/URttiUtil.h"
#include "session/ui/UGridPreviewController.h"
#include "session/ui/USessionSaver.h"
#include "session/ui/USourceUIPackage.h"

namespace qm {

void RegisterSessionUIClasses() {
    QM_REGISTER_CLASS(UPartUIPackage, TPartUIPackage);
    QM_REGISTER_CLASS(USourceUIPackage, TSourceUIPackage);
    QM_REGISTER_CLASS(UGridPreviewController, TGridPreviewController);
    InstallSessionSaveDialogs();
}

}  // namespace qm
