/*
 * Looks up the controls of a column map by name on the form. TFieldMapView copies these pointers
 * in its constructor, so BindControls has to run before the view is built.
 */
#include "session/ui/UFieldMapUIPackage.h"

#include <QAbstractButton>
#include <QCheckBox>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

void TFieldMapUIPackage::BindControls(QWidget* form) {
    MapColumnsCheckBox = UUIUtil::FindControl<QCheckBox>(form, "cbMapColumns");
    Grid = UUIUtil::FindControlOrRaise<TColumnGrid>(form, "grdFields");
    SelectAllButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectAll");
    SelectNoneButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectNone");
}

}  // namespace qm
