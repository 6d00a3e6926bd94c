/*
 * Keeps one process-wide read-buffer setting in memory, backed by the configuration file. The
 * public functions take the same mutex, and the helpers below expect it to be held already. The
 * file is read on first use, so a value is loaded before it is returned, changed or saved.
 */
#include "database/UDBReadSettings.h"

#include <filesystem>
#include <mutex>

#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"

namespace qm {

namespace {

constexpr std::int32_t DefaultReadBuffer = 50;

struct TState {
    std::mutex Lock;
    bool Loaded = false;
    std::int32_t ReadBuffer = DefaultReadBuffer;
};

TState& State() {
    static TState state;
    return state;
}

// The caller holds the lock; taking it again here would deadlock, as std::mutex is not recursive.
// Loaded is set even when the file is missing, so the default stands and later calls do not look
// for the file again until Load.
void LoadLocked(TState& s) {
    s.Loaded = true;
    s.ReadBuffer = DefaultReadBuffer;
    const std::string file = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    const TMyIniFile ini(file);
    s.ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", DefaultReadBuffer);
    // Older versions kept it in [Unload].
    if (s.ReadBuffer == DefaultReadBuffer)
        s.ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", DefaultReadBuffer);
}

TState& Loaded() {
    TState& s = State();
    if (!s.Loaded) LoadLocked(s);
    return s;
}

}  // namespace

std::int32_t TDBReadSettings::ReadBuffer() {
    std::lock_guard<std::mutex> guard(State().Lock);
    return Loaded().ReadBuffer;
}

void TDBReadSettings::SetReadBuffer(std::int32_t rows) {
    std::lock_guard<std::mutex> guard(State().Lock);
    // Loading first keeps a later first read from overwriting the new value. The number is not
    // range-checked here; TDBTransferObjectFactory::ReaderFetchSize does that.
    Loaded().ReadBuffer = rows;
}

void TDBReadSettings::Load() {
    std::lock_guard<std::mutex> guard(State().Lock);
    LoadLocked(State());
}

void TDBReadSettings::Save() {
    std::lock_guard<std::mutex> guard(State().Lock);
    TMyIniFile ini(TDBImportSettings::ConfigFileName());
    ini.WriteInteger("DBRead", "ReadBuffer", Loaded().ReadBuffer);
}

}  // namespace qm
