/*
 * Pairs UI packages, which find controls on a form, with controllers that move settings between
 * those controls and an options model. The folder classes handle one fixed part; the container
 * classes own that part plus a format part chosen by item type. Widgets and options are held as
 * plain pointers, while the container's nested packages and sub-controllers are held by
 * unique_ptr. BindControls has to fill the folder package before a view is built from it.
 */
#pragma once
#include <memory>
#include <string>

#include "session/UDestFolderOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/ui/UDestController.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/UFileDestController.h"

class QComboBox;

namespace qm {

class TDirectoryEdit;

// The folder of an N-to-N unload: "edtDataFolder" and "cbbEncoding".
class TDestFolderUIPackage : public TPartUIPackage {
    QM_CLASS(TDestFolderUIPackage)
public:
    void BindControls(QWidget* form) override;

    // Null until BindControls runs; the TDestFolderView constructor dereferences it.
    TDirectoryEdit* FolderEdit = nullptr;
    QComboBox* EncodingCombo = nullptr;
};

class TDestFolderView : public TDataConvertView {
    QM_CLASS(TDestFolderView)
public:
    // Shows "export_tables" in the documents folder and makes that folder.
    explicit TDestFolderView(TDestFolderUIPackage& package);

    std::string GetFolder() const;
    void SetFolder(const std::string& folder);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& name);

    // Copied from the package at construction, so a later BindControls on the package does not
    // reach this view.
    TDirectoryEdit* FolderEdit;
    QComboBox* EncodingCombo;
};

class TDestFolderController : public TDestController {
    QM_CLASS(TDestFolderController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void ViewResult(QObject*) override {}
    // Valid only after InitUI, which stores a TDestFolderView in View; the static_cast makes no
    // check of its own.
    TDestFolderView& FolderView() const { return static_cast<TDestFolderView&>(*View); }

    // Null until SetModel; it points to the model itself, seen as its folder type.
    TDestFolderOptions* FolderOptions = nullptr;
};

// The container page of an N-to-N file unload: the folder and the format's settings.
class TFolderContainUIPackage : public TPartUIPackage {
    QM_CLASS(TFolderContainUIPackage)
public:
    explicit TFolderContainUIPackage(const std::string& itemType);
    ~TFolderContainUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TDestFolderUIPackage> FolderPackage;
    std::unique_ptr<TPartUIPackage> ExportPackage;
};

// Its edits go into the models without telling the destination set.
class TFolderContainController : public TDestSetContainController {
    QM_CLASS(TFolderContainController)
public:
    explicit TFolderContainController(std::string itemType);
    ~TFolderContainController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void UpdateFromSource(TSourceOptions* options) override { ExportController->SourceChanged(options); }

    std::string ItemType;
    TFolderContainOptions* ContainOptions = nullptr;
    std::unique_ptr<TDestFolderController> FolderController;
    std::unique_ptr<TFileExportController> ExportController;
};

}  // namespace qm
