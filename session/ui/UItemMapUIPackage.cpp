/*
 * Takes the item grid and its two selection buttons from the form by name. The column config
 * exists from construction on, so a controller can write to it without a null check.
 */
#include "session/ui/UItemMapUIPackage.h"

#include <QAbstractButton>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

TItemMapUIPackage::TItemMapUIPackage() : ColumnConfig(std::make_unique<TItemMapColumnConfig>()) {}

TItemMapUIPackage::~TItemMapUIPackage() = default;

void TItemMapUIPackage::BindControls(QWidget* form) {
    ItemGrid = UUIUtil::FindControlOrRaise<TColumnGrid>(form, "grdTables");
    SelectAllButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectAll");
    SelectNoneButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectNone");
}

}  // namespace qm
