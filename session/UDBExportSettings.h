#pragma once

namespace qm {

// The export settings of "config.ini", section [DBExport]. Read from the file
// on first use (or by Load); Save writes the key back.
class TDBExportSettings {
public:
    TDBExportSettings() = delete;

    // An empty source makes no export file.
    static bool NotCreateEmptyExportFile();
    static void SetNotCreateEmptyExportFile(bool value);

    static void Load();
    static void Save();
};

}  // namespace qm
