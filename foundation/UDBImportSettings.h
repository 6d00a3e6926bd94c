#pragma once
#include <string>

namespace qm {

// The import settings of "config.ini", section [DBImport]. Read from the file
// on first use (or by Load); Save writes both keys back.
class TDBImportSettings {
public:
    TDBImportSettings() = delete;

    // When not empty, the column type that table creation uses by default.
    static std::string DefaultFieldType();
    static void SetDefaultFieldType(const std::string& type);
    // The decimal separator of number texts in source files; the system's by default.
    static char DecimalSeparator();
    static void SetDecimalSeparator(char separator);

    // "config.ini" in the "Quillmoor" folder of the application data.
    static std::string ConfigFileName();
    static void Load();
    static void Save();
};

}  // namespace qm
