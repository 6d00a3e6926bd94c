/*
 * Creates both output packages up front but binds only the one that fits the form. HasGrid records
 * the choice and later decides which outputer the execute controller makes, so binding must come
 * before that controller's InitUI.
 */
#include "session/ui/UNItemConvertExecuteUIPackage.h"

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"

namespace qm {

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : GridPackage(std::make_unique<TGridBatchOutputUIPackage>()),
      ProgressPackage(std::make_unique<TProgressBatchOutputUIPackage>()) {}

TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::BindControls(QWidget* form) {
    TConvertExecuteUIPackage::BindControls(form);
    // A control of that name but of another type also counts as no grid.
    HasGrid = qobject_cast<TColumnGrid*>(UUIUtil::FindComponentByName(form, "grdTables")) != nullptr;
    if (HasGrid)
        GridPackage->BindControls(form);
    else
        ProgressPackage->BindControls(form);
}

}  // namespace qm
