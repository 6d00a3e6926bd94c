#include "session/UBatchFileCreateDlg.h"

#include <filesystem>

#include "foundation/UStringList.h"

namespace qm {

void TBatchFileCreateDlg::SetKey(const std::string& key) {
    if (!SameText(key, "task")) return;
    SessionFileCaption = "Task File";
    BatchOptions->Key = "task";
}

void TBatchFileCreateDlg::SetSessionFile(const std::string& fileName) {
    BatchOptions->SessionFile = fileName;
    ProposeFileNames();
}

void TBatchFileCreateDlg::ProposeFileNames() {
    // Only the file name's own extension goes, not a dot of a folder name.
    const std::string base = std::filesystem::path(BatchOptions->SessionFile).replace_extension().string();
    BatchOptions->LogFile = base + ".log";
    BatchOptions->BatchFile = base + ".sh";
}

}  // namespace qm
