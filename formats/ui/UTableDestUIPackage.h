#pragma once
#include <memory>

#include "session/ui/UPartUIPackage.h"

class QAbstractButton;
class QComboBox;
class QLabel;

namespace qm {

class TColumnGrid;
class TFileNameEdit;
class TRadioGroup;

// The schema of the table page: "lblDestSchema", "cbbDestSchema" and, on
// pages that list tables, "grdTableList".
class TDestSchemaUIPackage : public TPartUIPackage {
    QM_CLASS(TDestSchemaUIPackage)
public:
    void BindControls(QWidget* form) override;

    QLabel* SchemaLabel = nullptr;
    QComboBox* SchemaCombo = nullptr;
    TColumnGrid* TableListGrid = nullptr;  // null when the page has none
};

// The table, load type, update key and SQL file of the table page.
class TDestTableUIPackage : public TPartUIPackage {
    QM_CLASS(TDestTableUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* TableCombo = nullptr;
    QAbstractButton* NewTableButton = nullptr;
    QAbstractButton* RefreshTablesButton = nullptr;
    QComboBox* LoadTypeCombo = nullptr;
    QLabel* UpdateKeyLabel = nullptr;
    QComboBox* UpdateKeyCombo = nullptr;
    TRadioGroup* SaveToGroup = nullptr;
    QLabel* SqlFileLabel = nullptr;
    TFileNameEdit* SqlFileEdit = nullptr;
    QComboBox* EncodingCombo = nullptr;
    QAbstractButton* ShowTableDataButton = nullptr;   // null when the page has none
    QAbstractButton* ShowTableCountButton = nullptr;  // null when the page has none
};

// The table destination page ("TSetTableDlg").
class TTableDestUIPackage : public TPartUIPackage {
    QM_CLASS(TTableDestUIPackage)
public:
    TTableDestUIPackage();
    ~TTableDestUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TDestSchemaUIPackage> SchemaPackage;
    std::unique_ptr<TDestTableUIPackage> TablePackage;
};

}  // namespace qm
