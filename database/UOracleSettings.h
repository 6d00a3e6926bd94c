#pragma once
#include <string>

namespace qm {

// The Oracle setting "NLS_DATE_LANGUAGE" of "config.ini" ([Oracle], older
// installations [Load]). Stored and edited only; no connection applies it.
class TOracleSettings {
public:
    TOracleSettings() = delete;

    // Read from the file on first use (or by Load).
    static std::string NLS_DATE_LANGUAGE();
    static void SetNLS_DATE_LANGUAGE(std::string value);

    // "config.ini" in the "Quillmoor" folder of the application data.
    static std::string ConfigFileName();
    static void Load();
    // Writes [Oracle] "NLS_DATE_LANGUAGE", creating the file when missing.
    static void Save();
};

}  // namespace qm
