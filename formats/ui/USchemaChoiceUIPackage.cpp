/*
 * Binds the two halves of the multi-table page to their widgets by object name, each half through
 * its own package, which this one creates and owns.
 */
#include "formats/ui/USchemaChoiceUIPackage.h"

#include <QAbstractButton>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

void TSourceItemsUIPackage::BindControls(QWidget* form) {
    ItemGrid = UUIUtil::FindControl<TColumnGrid>(form, "grdTableList");
    // Tried when the first name is missing; this lookup raises, so the grid is set whenever
    // binding succeeds.
    if (!ItemGrid) ItemGrid = UUIUtil::FindControlOrRaise<TColumnGrid>(form, "grdCollectionList");
    SelectAllButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectAll");
    SelectNoneButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnSelectNone");
}

TSchemaChoiceUIPackage::TSchemaChoiceUIPackage()
    : SchemaPackage(std::make_unique<TSourceSchemaUIPackage>()),
      ItemsPackage(std::make_unique<TSourceItemsUIPackage>()) {}

TSchemaChoiceUIPackage::~TSchemaChoiceUIPackage() = default;

void TSchemaChoiceUIPackage::BindControls(QWidget* form) {
    SchemaPackage->BindControls(form);
    ItemsPackage->BindControls(form);
}

}  // namespace qm
