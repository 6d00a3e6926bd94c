/*
 * Takes the preview grid from the form by its name, so the page must contain one.
 */
#include "session/ui/UGridPreviewUIPackage.h"

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

void TGridPreviewUIPackage::BindControls(QWidget* form) {
    PreviewGrid = UUIUtil::FindControlOrRaise<TStringGrid>(form, "grdPreview");
}

}  // namespace qm
