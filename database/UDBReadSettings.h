#pragma once
#include <cstdint>

namespace qm {

// The rows a database reader fetches per round trip: [DBRead] "ReadBuffer" of
// "config.ini" (the older [Unload] "ReadBuffer" when that gives 50), 50 by
// default. Read from the file on first use (or by Load).
class TDBReadSettings {
public:
    TDBReadSettings() = delete;

    static std::int32_t ReadBuffer();
    static void SetReadBuffer(std::int32_t rows);
    static void Load();
    // Writes [DBRead] "ReadBuffer"; the file is created when missing.
    static void Save();
};

}  // namespace qm
