#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/UObject.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertRowsSelectController.h"
#include "session/ui/UConvertMiscController.h"
#include "session/ui/UConvertSessionExecuteController.h"
#include "session/ui/UConvertSessionFormMapper.h"
#include "session/ui/UConvertSessionSaveLoadAgent.h"
#include "session/ui/UConvertUIPackage.h"
#include "session/ui/UDestSetController.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UItemMapController.h"
#include "session/ui/UPreviewController.h"
#include "session/ui/USourceSetController.h"

namespace qm {

// Builds the eight part controllers of a session (source set, destination
// set, item map, field map, preview, rows select, execute, misc), gives them
// their models and packages, and wires their changes: a change of the source
// refreshes the source model, then the destination set, the item map, the
// field map and the preview follow it.
class TConvertSessionViewConfiguration : public TObject {
    QM_CLASS(TConvertSessionViewConfiguration)
public:
    TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& package);
    ~TConvertSessionViewConfiguration() override;

    void SaveAll() { FormMapper->SaveAll(); }
    bool SaveOnClose() { return SaveLoadAgent->SaveOnClose(); }
    bool SaveConfig() { return SaveLoadAgent->SaveConfig(); }
    void LoadSession(const std::string& fileName) { SaveLoadAgent->LoadSession(fileName); }
    bool Run() { return ExecuteController->Run(); }
    void Stop() { ExecuteController->Stop(); }
    void ViewResult(QObject* sender) { DestSetController->ViewResult(sender); }

    void SourceSetChanged(QObject* sender);
    void DestSetChanged(QObject* sender);
    void FieldMapChanged(QObject* sender);

    TSourceSetController* SourceSetController = nullptr;
    TDestSetController* DestSetController = nullptr;
    TItemMapController* ItemMapController = nullptr;
    TFieldMapController* FieldMapController = nullptr;
    TPreviewController* PreviewController = nullptr;
    std::unique_ptr<TConvertSessionFormMapper> FormMapper;
    TConvertSession* Session;       // not owned
    TConvertUIPackage* UIPackage;   // not owned
    std::unique_ptr<TConvertSessionSaveLoadAgent> SaveLoadAgent;
    TConvertRowsSelectController* RowsSelectController = nullptr;
    TConvertSessionExecuteController* ExecuteController = nullptr;
    TConvertMiscController* MiscController = nullptr;
    // The eight, in the part order.
    std::vector<std::unique_ptr<TDataConvertController>> Controllers;

private:
    void CreateControllers();
    void RegisterControllers();
    void BindModels();
    void BindUIPackages();
    template <class T>
    T* Own(std::unique_ptr<T> controller) {
        T* typed = controller.get();
        Controllers.push_back(std::move(controller));
        return typed;
    }
};

}  // namespace qm
