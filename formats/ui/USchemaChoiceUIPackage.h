#pragma once
#include <memory>

#include "formats/ui/UTableSourceUIPackage.h"
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;

namespace qm {

class TColumnGrid;

// The item list of the multi-table page: "grdTableList" (else
// "grdCollectionList"), "btnSelectAll", "btnSelectNone".
class TSourceItemsUIPackage : public TPartUIPackage {
    QM_CLASS(TSourceItemsUIPackage)
public:
    void BindControls(QWidget* form) override;

    TColumnGrid* ItemGrid = nullptr;
    QAbstractButton* SelectAllButton = nullptr;
    QAbstractButton* SelectNoneButton = nullptr;
};

// The multi-table page: the schema half of the table page and the item list.
class TSchemaChoiceUIPackage : public TPartUIPackage {
    QM_CLASS(TSchemaChoiceUIPackage)
public:
    TSchemaChoiceUIPackage();
    ~TSchemaChoiceUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TSourceSchemaUIPackage> SchemaPackage;
    std::unique_ptr<TSourceItemsUIPackage> ItemsPackage;
};

}  // namespace qm
