/*
 * Combines one set of folder settings and one set of export settings into the file options of each
 * item. Both parts are saved, loaded and compared together, using the same ini section.
 * ConfigureItem then copies them into an item's own options.
 */
#include "session/UFolderContainOptions.h"

#include "session/UFileDestOptions.h"

namespace qm {

TFolderContainOptions::TFolderContainOptions(std::string itemType,
                                             std::unique_ptr<TFileExportOptions> exportOptions)
    : ItemType(std::move(itemType)),
      FolderOptions(std::make_unique<TDestFolderOptions>()),
      ExportOptions(std::move(exportOptions)) {}

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FolderOptions->SaveToFile(fileName, section);
    ExportOptions->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FolderOptions->LoadFromFile(fileName, section);
    ExportOptions->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TFolderContainOptions>(other);
    return FolderOptions->SameAs(*o.FolderOptions) && ExportOptions->SameAs(*o.ExportOptions);
}

void TFolderContainOptions::ConfigureItem(TDestOptions& itemDestOptions, const TReferableItems& items) {
    // The reference cast throws std::bad_cast when the item's destination is not a file.
    auto& item = dynamic_cast<TFileDestOptions&>(itemDestOptions);
    std::string folder = FolderOptions->DestFolder;
    // "out" and "out/" both give "out/"; an empty folder stays empty, so the file name remains
    // relative.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    item.FileOptions->DestFile =
        folder + ItemToFileName(items.DestName) + "." + ExportOptions->GetFileExtension();
    item.FileOptions->Encoding = FolderOptions->Encoding;
    item.ExportOptions->CopyFrom(*ExportOptions);
    // The file is named after DestName but the item after SourceName, set after the copy so that
    // the copy cannot replace it.
    item.ExportOptions->SetItemName(items.SourceName);
}

}  // namespace qm
