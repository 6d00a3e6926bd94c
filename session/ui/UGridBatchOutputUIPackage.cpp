/*
 * Binds the package to its page by looking up the grid named "grdTables" on the form.
 */
#include "session/ui/UGridBatchOutputUIPackage.h"

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

void TGridBatchOutputUIPackage::BindControls(QWidget* form) {
    TablesGrid = UUIUtil::FindControlOrRaise<TColumnGrid>(form, "grdTables");
}

}  // namespace qm
