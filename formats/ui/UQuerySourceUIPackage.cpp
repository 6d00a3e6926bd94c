/*
 * Finds the query page's widgets by object name and creates the query part up front, so binding
 * can be forwarded to it.
 */
#include "formats/ui/UQuerySourceUIPackage.h"

#include <QAbstractButton>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UCodeEdit.h"

namespace qm {

void TSourceQueryUIPackage::BindControls(QWidget* form) {
    // A page without the editor fails here, before the optional buttons are looked up.
    SqlEdit = UUIUtil::FindControlOrRaise<TCodeEdit>(form, "edtSql");
    GetFieldsButton = UUIUtil::FindControl<QAbstractButton>(form, "btnGetFields");
    RunButton = UUIUtil::FindControl<QAbstractButton>(form, "btnRun");
}

TQuerySourceUIPackage::TQuerySourceUIPackage() : QueryPackage(std::make_unique<TSourceQueryUIPackage>()) {}

TQuerySourceUIPackage::~TQuerySourceUIPackage() = default;

}  // namespace qm
