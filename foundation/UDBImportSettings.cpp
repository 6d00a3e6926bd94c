/*
 * Keeps one process-wide copy of the import settings behind a mutex. The public getters, setters
 * and Save take the lock and then go through Loaded, which reads the file on first use; Load reads
 * it again and drops changes that were not saved. The mutex is not recursive, so code that runs
 * under the lock must not call those methods; ConfigFileName takes no lock and may be called
 * there.
 */
#include "foundation/UDBImportSettings.h"

#include <filesystem>
#include <mutex>

#include "foundation/UMyIniFile.h"
#include "foundation/USystemUtil.h"

namespace qm {

namespace {

struct TState {
    std::mutex Lock;
    bool Loaded = false;
    std::string DefaultFieldType;
    char DecimalSeparator = '.';
};

TState& State() {
    static TState state;
    return state;
}

void LoadLocked(TState& s) {
    // Set before the file is looked for, so a missing file leaves the defaults in place and is not
    // looked for again at each access.
    s.Loaded = true;
    s.DefaultFieldType.clear();
    s.DecimalSeparator = USystemUtil::GetDefaultDecimalSeparator();
    const std::string file = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    const TMyIniFile ini(file);
    s.DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
    const std::string separator = ini.ReadString("DBImport", "DecimalSeparator", "");
    // Only the first byte counts: ",;" gives ','. An empty or missing value keeps the system's
    // separator.
    if (!separator.empty()) s.DecimalSeparator = separator[0];
}

// The state, read from the file the first time.
TState& Loaded() {
    TState& s = State();
    if (!s.Loaded) LoadLocked(s);
    return s;
}

}  // namespace

std::string TDBImportSettings::ConfigFileName() {
    return USystemUtil::GetAppDataSubfolder("Quillmoor") + "config.ini";
}

std::string TDBImportSettings::DefaultFieldType() {
    std::lock_guard<std::mutex> guard(State().Lock);
    return Loaded().DefaultFieldType;
}

void TDBImportSettings::SetDefaultFieldType(const std::string& type) {
    std::lock_guard<std::mutex> guard(State().Lock);
    // Loading comes first; otherwise a later first read would overwrite the value set here.
    Loaded().DefaultFieldType = type;
}

char TDBImportSettings::DecimalSeparator() {
    std::lock_guard<std::mutex> guard(State().Lock);
    return Loaded().DecimalSeparator;
}

void TDBImportSettings::SetDecimalSeparator(char separator) {
    std::lock_guard<std::mutex> guard(State().Lock);
    Loaded().DecimalSeparator = separator;
}

void TDBImportSettings::Load() {
    std::lock_guard<std::mutex> guard(State().Lock);
    LoadLocked(State());
}

void TDBImportSettings::Save() {
    std::lock_guard<std::mutex> guard(State().Lock);
    // When nothing was read yet, this reads the file first, so saving does not replace stored
    // values with blank ones.
    TState& s = Loaded();
    TMyIniFile ini(ConfigFileName());
    ini.WriteString("DBImport", "DefaultFieldType", s.DefaultFieldType);
    ini.WriteString("DBImport", "DecimalSeparator", std::string(1, s.DecimalSeparator));
}

}  // namespace qm
