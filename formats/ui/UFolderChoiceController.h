#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "formats/UFolderChoiceOptions.h"
#include "formats/UFolderScanner.h"
#include "session/ui/UDataConvertController.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;

namespace qm {

class TDirectoryEdit;
class TFolderChoiceUIPackage;

// The folder page: a change of folder, filter or recursion asks for a new
// preview; Preview lists what the folder holds.
class TFolderChoiceView : public TDataConvertView {
    QM_CLASS(TFolderChoiceView)
public:
    static constexpr int HintMilliseconds = 5000;

    explicit TFolderChoiceView(TFolderChoiceUIPackage& package);

    // Folder, move-to folder and at least one file, in that order.
    bool Validate() override;

    std::string GetDataFolder() const;
    // A blank text: "Please select a data folder."
    void SetDataFolder(const std::string& folder);
    std::string GetFilter() const;
    void SetFilter(const std::string& filter);
    bool GetRecursive() const;
    void SetRecursive(bool on);
    bool GetFileNameAsColumn() const;
    void SetFileNameAsColumn(bool on);
    bool GetWithoutExt() const;
    void SetWithoutExt(bool on);
    bool GetMoveFiles() const;
    // Also enables the move-to edit.
    void SetMoveFiles(bool on);
    std::string GetMoveToFolder() const;
    void SetMoveToFolder(const std::string& folder);
    void ShowItemCount(std::int64_t count);
    void SetFirstFileText(const std::string& file);

    void FolderSettingsChanged(QObject* sender);
    void Preview(QObject* sender);
    void ScanForView();

    TDirectoryEdit* DataFolderEdit;
    QComboBox* FilterCombo;
    QCheckBox* RecursiveCheck;
    QLabel* FileCountLabel;
    QAbstractButton* PreviewButton;
    QCheckBox* MoveFilesCheck;
    TDirectoryEdit* MoveToFolderEdit;
    QLabel* FirstFileLabel;
    QCheckBox* FileNameAsColumnCheck;
    QCheckBox* WithoutExtCheck;
    TFolderScanner Scanner;
    // The balloon hint at the Preview button, empty once hidden.
    std::string Hint;
};

class TFolderChoiceController : public TDataConvertController {
    QM_CLASS(TFolderChoiceController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    TFolderChoiceView& FolderView() const;

    TFolderChoiceOptions* FolderOptions = nullptr;
};

}  // namespace qm
