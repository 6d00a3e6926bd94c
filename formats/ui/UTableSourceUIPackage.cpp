/*
 * Looks up the schema and table controls of a table source page by object name, each half into its
 * own package, and locks them when the page belongs to a set.
 */
#include "formats/ui/UTableSourceUIPackage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "foundation/ui/UUIUtil.h"

namespace qm {

void TSourceSchemaUIPackage::BindControls(QWidget* form) {
    SchemaLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblSourceSchema");
    SchemaCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSourceSchema");
    ShowViewsCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkShowViews");
}

void TSourceTableUIPackage::BindControls(QWidget* form) {
    TableLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblSourceTable");
    TableCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSourceTable");
    ShowDataButton = UUIUtil::FindControl<QAbstractButton>(form, "btnShowSourceTableData");
}

TTableSourceUIPackage::TTableSourceUIPackage()
    : SchemaPackage(std::make_unique<TSourceSchemaUIPackage>()),
      TablePackage(std::make_unique<TSourceTableUIPackage>()) {}

TTableSourceUIPackage::~TTableSourceUIPackage() = default;

void TTableSourceUIPackage::BindControls(QWidget* form) {
    SchemaPackage->BindControls(form);
    TablePackage->BindControls(form);
    // SetType has to be set before binding: any value but "SetType1To1" counts as a set. Both
    // halves are bound first, because the lines below use their controls without a null check.
    if (SetType == "SetType1To1") return;
    SchemaPackage->SchemaCombo->setEnabled(false);
    SchemaPackage->ShowViewsCheck->hide();
    TablePackage->TableCombo->setEnabled(false);
}

}  // namespace qm
