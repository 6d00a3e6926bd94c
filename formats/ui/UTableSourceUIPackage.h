#pragma once
#include <memory>

#include "session/ui/UPartUIPackage.h"
#include "session/ui/USourceUIPackage.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;

namespace qm {

// The schema half of the table pages: "lblSourceSchema", "cbbSourceSchema", "chkShowViews".
class TSourceSchemaUIPackage : public TPartUIPackage {
    QM_CLASS(TSourceSchemaUIPackage)
public:
    void BindControls(QWidget* form) override;

    QLabel* SchemaLabel = nullptr;
    QComboBox* SchemaCombo = nullptr;
    QCheckBox* ShowViewsCheck = nullptr;
};

// The table half: "lblSourceTable", "cbbSourceTable" and, when the page has
// it, "btnShowSourceTableData".
class TSourceTableUIPackage : public TPartUIPackage {
    QM_CLASS(TSourceTableUIPackage)
public:
    void BindControls(QWidget* form) override;

    QLabel* TableLabel = nullptr;
    QComboBox* TableCombo = nullptr;
    QAbstractButton* ShowDataButton = nullptr;  // null when the page has none
};

// A table source page. Inside a set the table is the set's item: both combos
// are disabled and "Show Views" hidden.
class TTableSourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TTableSourceUIPackage)
public:
    TTableSourceUIPackage();
    ~TTableSourceUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TSourceSchemaUIPackage> SchemaPackage;
    std::unique_ptr<TSourceTableUIPackage> TablePackage;
};

}  // namespace qm
