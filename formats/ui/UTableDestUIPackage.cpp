/*
 * Looks up the widgets of the table destination page by object name and keeps the pointers. The
 * combined package creates its schema and table parts on construction and later hands the same
 * form to both, schema first. Required controls go through FindControlOrRaise, while those a page
 * may lack go through FindControl and can stay null.
 */
#include "formats/ui/UTableDestUIPackage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"

namespace qm {

void TDestSchemaUIPackage::BindControls(QWidget* form) {
    SchemaLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblDestSchema");
    SchemaCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbDestSchema");
    // Pages without a table list are accepted here, so code that uses the grid has to test the
    // pointer first.
    TableListGrid = UUIUtil::FindControl<TColumnGrid>(form, "grdTableList");
}

void TDestTableUIPackage::BindControls(QWidget* form) {
    TableCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbDestTable");
    NewTableButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnNewTable");
    RefreshTablesButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnRefreshTables");
    LoadTypeCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbLoadType");
    UpdateKeyLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblUpdateKey");
    UpdateKeyCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbUpdateKey");
    SaveToGroup = UUIUtil::FindControlOrRaise<TRadioGroup>(form, "rgSaveTo");
    SqlFileLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblSqlFile");
    SqlFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtSqlFile");
    EncodingCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbEncoding");
    // Both buttons are optional and looked up separately, so a page may have one without the
    // other.
    ShowTableDataButton = UUIUtil::FindControl<QAbstractButton>(form, "btnShowTableData");
    ShowTableCountButton = UUIUtil::FindControl<QAbstractButton>(form, "btnShowTableCount");
}

TTableDestUIPackage::TTableDestUIPackage()
    : SchemaPackage(std::make_unique<TDestSchemaUIPackage>()),
      TablePackage(std::make_unique<TDestTableUIPackage>()) {}

TTableDestUIPackage::~TTableDestUIPackage() = default;

void TTableDestUIPackage::BindControls(QWidget* form) {
    SchemaPackage->BindControls(form);
    TablePackage->BindControls(form);
}

}  // namespace qm
