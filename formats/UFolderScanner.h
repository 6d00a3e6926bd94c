#pragma once
#include <cstdint>
#include <string>

#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

// Lists the files of a folder that match a mask such as "*.csv", optionally
// with its subfolders (a folder's own files first, then each subfolder's,
// depth first; names in order within a folder). The mask's extension must
// match exactly, case included; names holding "DS_Store" are never taken;
// linked folders are not entered.
class TFolderScanner : public TObject {
    QM_CLASS(TFolderScanner)
public:
    // A missing "/" is added at the end.
    void SetFolder(const std::string& folder);
    void SetMask(const std::string& mask) { Mask = mask; }
    void SetRecursive(bool recursive) { Recursive = recursive; }
    void Reset();
    void Scan();

    std::string Folder;  // ends with "/"
    std::string Mask;
    bool Recursive = false;
    // Never set: the first file is always one with content.
    bool AllowEmptyFirstFile = false;
    std::int64_t Count = 0;
    // The first file found whose size is not 0; empty when there is none.
    std::string FirstFile;
    TStringList FileList;  // full paths

private:
    void ScanFolder(const std::string& folder, const std::string& maskExt);
};

}  // namespace qm
