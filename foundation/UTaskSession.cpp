/*
 * Ties a session to its file: saving or loading records the name and adds it to the recent-file
 * list, while the descendants' overrides move the models themselves. The modified test goes back
 * through the same virtual load.
 */
#include "foundation/UTaskSession.h"

#include <filesystem>

namespace qm {

TTaskSession::TTaskSession() : MruList(std::make_unique<TMruList>()) {}

TTaskSession::~TTaskSession() = default;

void TTaskSession::SaveToFile(const std::string& fileName) {
    FileName = fileName;
    std::error_code ec;
    // Runs before a descendant writes, so the backup holds the content from before this save.
    if (std::filesystem::exists(fileName, ec))
        std::filesystem::copy_file(fileName, fileName + ".bak",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    MruList->Active = true;
    MruList->Add(FileName);
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
    FileName = fileName;
    MruList->Active = true;
    MruList->Add(FileName);
}

void TTaskSession::ApplyFileSetting(TSessionFileSetting setting) {
    MruList->SubKey = "Software\\Brennick\\Quillmoor\\" + setting.ListName;
    Filter = std::move(setting.Filter);
    DefaultExt = std::move(setting.DefaultExt);
    Section = std::move(setting.Section);
}

bool TTaskSession::IsModified() {
    if (FileName.empty()) return true;
    // Loading into a separate session leaves this one's values untouched by the comparison.
    const std::unique_ptr<TTaskSession> saved = NewEmptyCopy();
    saved->LoadFromFile(FileName);
    return !saved->SameAs(*this);
}

std::string TTaskSession::GetDisplayName() {
    return FileName.empty() ? Describe() : FileName;
}

}  // namespace qm
