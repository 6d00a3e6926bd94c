/*
 * Moves option values between views and models through a tree of part controllers. SetUIPackage
 * connects the view, whose changes are then saved and passed on to OnChange. Loading, saving and
 * validating walk the tree recursively, with each node's own work left to virtual methods.
 */
#include "session/ui/UDataConvertController.h"

#include <exception>
#include <string>

#include "foundation/Exception.h"
#include "foundation/ULog.h"

namespace qm {

void TDataConvertController::InitUIForSubControllers() {
    if (!SubControllers.empty())
        throw Exception(std::string("Should inherited InitUIForSubControllers for ") + ClassName());
}

void TDataConvertController::SetUIPackage(TUIPackage* package) {
    UIPackage = package;
    InitUI(package);
    // Comes after InitUI, which is where a derived controller creates its View.
    if (View) View->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    InitUIForSubControllers();
}

void TDataConvertController::DoChange(QObject* sender) {
    if (!OnChange) return;
    if (Model) Model->Refresh();
    OnChange(sender);
}

void TDataConvertController::ViewChanged(QObject* sender) {
    SaveSessionOptions();
    DoChange(sender);
}

void TDataConvertController::LoadAllSessionOptions() {
    try {
        LoadSessionOptions();
        for (TDataConvertController* sub : SubControllers) sub->LoadAllSessionOptions();
    } catch (const std::exception& e) {
        // Each level catches and logs again. A failure two levels down is logged with its real
        // message first, then by its parents as "Can not load session".
        TLog::Global().Error(std::string("Class: ") + ClassName() + ".LoadSessionOptions, " + e.what());
        throw Exception("Can not load session");
    }
}

void TDataConvertController::SaveAllSessionOptions() {
    try {
        // If a sub-controller throws, this controller is not saved, but those before it keep what
        // they wrote.
        for (TDataConvertController* sub : SubControllers) sub->SaveAllSessionOptions();
        SaveSessionOptions();
    } catch (const std::exception& e) {
        TLog::Global().Error(std::string("Class: ") + ClassName() + ".SaveSessionOptions, " + e.what());
        throw Exception("Can not save session");
    }
}

bool TDataConvertController::ValidateAll() {
    if (View && !View->Validate()) return false;
    if (!Validate()) return false;
    for (TDataConvertController* sub : SubControllers)
        if (!sub->ValidateAll()) return false;
    return true;
}

void TDataConvertController::SaveAllAndNotify() {
    SaveAllSessionOptions();
    DoChange(nullptr);
}

}  // namespace qm
