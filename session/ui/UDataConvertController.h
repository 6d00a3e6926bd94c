#pragma once
#include <memory>
#include <vector>

#include "foundation/UDataConvertModel.h"
#include "foundation/UObject.h"
#include "foundation/ui/UControlEvents.h"
#include "session/ui/UDataConvertView.h"
#include "session/ui/UUIPackage.h"

namespace qm {

// Copies between the controls of one part (through its view) and the part's
// option model, and heads a tree of sub-controllers: loading runs a parent
// before its sub-controllers, saving runs them first, validation stops at
// the first that fails.
class TDataConvertController : public TObject {
    QM_CLASS(TDataConvertController)
public:
    // View into model; empty in the base.
    virtual void SaveSessionOptions() {}
    // Model into view, with the view's events switched off meanwhile; empty
    // in the base.
    virtual void LoadSessionOptions() {}
    // Builds View over the package's controls; nothing in the base.
    virtual void InitUI(TUIPackage*) {}
    // A controller with sub-controllers must bind them itself: the base
    // raises "Should inherited InitUIForSubControllers for <class>".
    virtual void InitUIForSubControllers();
    virtual bool Validate() { return true; }
    virtual void SetModel(TDataConvertModel* model) { Model = model; }

    // InitUI, then the view reports to ViewChanged, then InitUIForSubControllers.
    void SetUIPackage(TUIPackage* package);
    // Only when someone listens: the model refreshes, then OnChange.
    void DoChange(QObject* sender);
    // The view changed: save, then DoChange.
    void ViewChanged(QObject* sender);
    // This one, then the sub-controllers. A failure is logged as
    // "Class: <class>.LoadSessionOptions, <message>" and raised as "Can not load session".
    void LoadAllSessionOptions();
    // The sub-controllers, then this one; "Can not save session" likewise.
    void SaveAllSessionOptions();
    // The view, this controller, then each sub-controller.
    bool ValidateAll();
    void SaveAllAndNotify();
    // Joins a controller to the tree; the list does not own it.
    void AddSubController(TDataConvertController* controller) { SubControllers.push_back(controller); }

    TNotifyEvent OnChange;
    TUIPackage* UIPackage = nullptr;    // not owned
    TDataConvertModel* Model = nullptr;  // not owned
    std::unique_ptr<TDataConvertView> View;
    std::vector<TDataConvertController*> SubControllers;  // not owned
};

}  // namespace qm
