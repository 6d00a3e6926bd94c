#pragma once
#include <memory>

#include "foundation/UConvertTypeOptions.h"
#include "session/UNToNItemMapOptions.h"
#include "session/ui/UItemMapColumnControllers.h"
#include "session/ui/UItemMapController.h"
#include "session/ui/UItemMapUIPackage.h"

namespace qm {

// The item map of N-to-N sessions: three column parts over the one item
// grid, each made by the UI factory for the source or destination type.
class TNToNItemMapController : public TItemMapController {
    QM_CLASS(TNToNItemMapController)
public:
    explicit TNToNItemMapController(const TConvertTypeOptions& options);
    ~TNToNItemMapController() override;

    void SetModel(TDataConvertModel* model) override;
    // Each column part gets the package; the item grid's columns go to the run.
    void InitUIForSubControllers() override;
    void SourceSetChanged() override;
    void DestSetChanged(QObject* sender) override;
    void AfterRun() override;

    const TConvertTypeOptions* ConvertTypeOptions;  // not owned
    TItemMapUIPackage* ItemMapPackage = nullptr;
    TNToNItemMapOptions* ItemMapOptions = nullptr;
    std::unique_ptr<TItemMapSourceColumnController> SourceColumnController;
    std::unique_ptr<TItemMapDestColumnController> DestColumnController;
    std::unique_ptr<TItemMapFiledsConfigColumnController> FieldsConfigController;
};

}  // namespace qm
