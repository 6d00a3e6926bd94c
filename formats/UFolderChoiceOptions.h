#pragma once
#include <memory>
#include <string>

#include "formats/UFolderScanner.h"
#include "session/USourceSetChoiceOptions.h"

namespace qm {

// The files of a folder that match a mask, as the items of a source set
// ("Files To Table"). Item names are relative to the folder; after a run the
// files that loaded without error can be moved to another folder.
class TFolderChoiceOptions : public TSourceSetChoiceOptions {
    QM_CLASS(TFolderChoiceOptions)
public:
    TFolderChoiceOptions();
    ~TFolderChoiceOptions() override;

    // DataFolder, Recursive ("1"/"0"), Filter, MoveFiles ("1"/"0"), MoveToFolder.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The same keys (an older session's "Ext" when there is no Filter), then scans.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Folder, filter and recursion; the move settings do not count.
    bool SameAs(const TDataConvertModel& other) override;
    // Scans the folder and rebuilds the item names.
    void Refresh() override;

    // The text after the folder, without leading "/"; other names unchanged.
    std::string ToRelativeName(const std::string& name) override;
    // The folder in front of a name that does not hold it.
    std::string ToFullName(const std::string& name) override;
    // The first file with content.
    std::string GetFirstItem() override { return Scanner->FirstFile; }
    std::size_t GetItemCount() override { return static_cast<std::size_t>(Scanner->Count); }
    // The child, a file source, reads file `index` with the file-name column flags.
    void ConfigureChildOptions(TSourceOptions& child, std::size_t index) override;
    std::ptrdiff_t IndexOfItem(const std::string& name) override;
    const TStringList& GetItems() override { return Items; }
    std::string GetSetName() override { return DataFolder; }
    // The relative name without its extension; subfolders stay in it.
    std::string ItemToDestName(const std::string& item) override;
    void AfterConvertItems(const TStringList& succeeded) override { MoveProcessedFiles(succeeded); }

    void ScanFiles();
    void BuildItems();
    // Moves each file (a full path) into MoveToFolder when MoveFiles is on.
    // A file of the same name there is never replaced; a failed move is
    // logged as a warning and the next file is tried.
    void MoveProcessedFiles(const TStringList& files);

    std::string DataFolder;
    std::string Filter;
    bool Recursive = false;
    // Copied into each file's source options; not saved.
    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;
    bool MoveFiles = false;
    std::string MoveToFolder;
    TStringList Items;
    std::unique_ptr<TFolderScanner> Scanner;

private:
    // Names compare with the folder exactly, case included.
    bool HoldsDataFolder(const std::string& name) const;
};

}  // namespace qm
