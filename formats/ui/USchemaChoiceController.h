#pragma once
#include <memory>

#include "formats/USchemaChoiceOptions.h"
#include "formats/USourceItemsOptions.h"
#include "formats/ui/USchemaChoiceUIPackage.h"
#include "formats/ui/UTableSourceController.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// The item grid: a check box and a name per row.
class TSourceItemsView : public TDataConvertView {
    QM_CLASS(TSourceItemsView)
public:
    explicit TSourceItemsView(TSourceItemsUIPackage& package);

    // "Please select items." when no row is checked.
    bool Validate() override;
    // One checked row per name.
    void SetItems(const TStringList& names);
    // Rows whose name is among the chosen (letter case counts) are checked, the others not.
    void CheckSelected(const TStringList& chosen);
    TStringList GetCheckedItems() const;
    void SetAllChecked(bool checked);

    TSourceItemsUIPackage& Package;
};

class TSourceItemsController : public TDataConvertController {
    QM_CLASS(TSourceItemsController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void SetItems(const TStringList& names);
    TSourceItemsView& ItemsView() const { return static_cast<TSourceItemsView&>(*View); }

    TSourceItemsOptions* ItemsOptions = nullptr;
};

// The multi-table source set: a schema (the table page's schema half) and
// the tables of it to unload. A schema change lists and checks every table
// of the new schema.
class TSchemaChoiceController : public TDataConvertController {
    QM_CLASS(TSchemaChoiceController)
public:
    TSchemaChoiceController();
    ~TSchemaChoiceController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    // The saved schema's tables first, so the items part can check the saved ones.
    void LoadSessionOptions() override { FillItems(); }
    // The schema's object names as the grid's rows, all checked.
    void FillItems();
    void SchemaPartChanged(QObject* sender);

    TSchemaChoiceOptions* ChoiceOptions = nullptr;
    std::unique_ptr<TSourceSchemaController> SchemaController;
    std::unique_ptr<TSourceItemsController> ItemsController;
};

}  // namespace qm
