#pragma once
#include <memory>
#include <string>

#include "session/UDestFolderOptions.h"
#include "session/UDestSetContainOptions.h"
#include "session/UFileExportOptions.h"

namespace qm {

// A folder as the container of an N-to-N unload: one file per item, named
// after the item, with the format's extension, all with the same format
// settings.
class TFolderContainOptions : public TDestSetContainOptions {
    QM_CLASS(TFolderContainOptions)
public:
    // exportOptions: the format's, as the factory makes them for itemType.
    TFolderContainOptions(std::string itemType, std::unique_ptr<TFileExportOptions> exportOptions);

    // The folder keys, then the export keys.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // The item's file destination options write <folder>/<item name>.<extension>
    // in the folder's encoding with the container's format settings.
    void ConfigureItem(TDestOptions& itemDestOptions, const TReferableItems& items) override;
    std::string GetDestDescription() override { return FolderOptions->DestFolder; }

    std::string ItemType;
    std::unique_ptr<TDestFolderOptions> FolderOptions;
    std::unique_ptr<TFileExportOptions> ExportOptions;
};

}  // namespace qm
