/*
 * Keeps one process-wide flag behind a mutex and exchanges it with the ini file that
 * TDBImportSettings names. The getter, the setter and Save go through Loaded(), which reads the
 * file on first use. Load reads it again at any time, so a value set but not saved is lost.
 */
#include "session/UDBExportSettings.h"

#include <filesystem>
#include <mutex>

#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"

namespace qm {

namespace {

struct TState {
    std::mutex Lock;
    bool Loaded = false;
    bool NotCreateEmptyExportFile = false;
};

TState& State() {
    static TState state;
    return state;
}

// The caller must hold Lock. Loaded is set before the file is looked for, so a missing file counts
// as read and leaves the flag false.
void LoadLocked(TState& s) {
    s.Loaded = true;
    s.NotCreateEmptyExportFile = false;
    const std::string file = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    s.NotCreateEmptyExportFile = TMyIniFile(file).ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

// The state, read from the file the first time.
TState& Loaded() {
    TState& s = State();
    if (!s.Loaded) LoadLocked(s);
    return s;
}

}  // namespace

bool TDBExportSettings::NotCreateEmptyExportFile() {
    std::lock_guard<std::mutex> guard(State().Lock);
    return Loaded().NotCreateEmptyExportFile;
}

void TDBExportSettings::SetNotCreateEmptyExportFile(bool value) {
    std::lock_guard<std::mutex> guard(State().Lock);
    // Loaded() must run before the assignment, or a later first read would overwrite the value set
    // here.
    Loaded().NotCreateEmptyExportFile = value;
}

void TDBExportSettings::Load() {
    std::lock_guard<std::mutex> guard(State().Lock);
    LoadLocked(State());
}

void TDBExportSettings::Save() {
    std::lock_guard<std::mutex> guard(State().Lock);
    TMyIniFile ini(TDBImportSettings::ConfigFileName());
    ini.WriteBool("DBExport", "NotCreateEmptyExportFile", Loaded().NotCreateEmptyExportFile);
}

}  // namespace qm
