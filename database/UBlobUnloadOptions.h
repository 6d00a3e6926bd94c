#pragma once
#include <cstdint>
#include <string>

#include "foundation/ULobConvertOptions.h"

namespace qm {

// The LOB-to-file options of an unload: each LOB value in a file of its own,
// FolderFileCount rows to a numbered folder under FolderRoot.
class TBlobUnloadOptions : public TLobConvertOptions {
    QM_CLASS(TBlobUnloadOptions)
public:
    // The inherited keys, then "ToSeparateFile", "FolderRoot", "FolderFileCount".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Defaults: false, empty, 1000.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // All five values; only the inherited two from a plain TLobConvertOptions.
    void Assign(const TLobConvertOptions& other) override;

    // Raises when FolderFileCount is below 1: the folder number of a row
    // cannot be formed.
    void CheckFolderFileCount() const;
    // FolderRoot "/" (row / FolderFileCount as 8 digits) "/" (row as 8 digits).
    std::string GetBlobFilePath(std::int64_t row) const;
    // Creates FolderRoot, then the row's folder, when missing (one level each).
    void EnsureBlobFolder(std::int64_t row) const;

    bool ToSeparateFile = false;
    std::string FolderRoot;
    std::int32_t FolderFileCount = 0;  // the dialog offers 1000 when it finds 0
};

}  // namespace qm
