#include "database/UOracleSettings.h"

#include <filesystem>
#include <optional>

#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"

namespace qm {

namespace {

std::optional<std::string>& Value() {
    static std::optional<std::string> value;
    return value;
}

std::string& Loaded() {
    if (!Value()) TOracleSettings::Load();
    return *Value();
}

}  // namespace

std::string TOracleSettings::ConfigFileName() {
    return TDBImportSettings::ConfigFileName();
}

std::string TOracleSettings::NLS_DATE_LANGUAGE() {
    return Loaded();
}

void TOracleSettings::SetNLS_DATE_LANGUAGE(std::string value) {
    Loaded() = std::move(value);
}

void TOracleSettings::Load() {
    std::string value;
    const std::string file = ConfigFileName();
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        const TMyIniFile ini(file);
        value = ini.ReadString("Oracle", "NLS_DATE_LANGUAGE", "");
        if (value.empty()) value = ini.ReadString("Load", "NLS_DATE_LANGUAGE", "");
    }
    Value() = std::move(value);
}

void TOracleSettings::Save() {
    TMyIniFile ini(ConfigFileName());
    ini.WriteString("Oracle", "NLS_DATE_LANGUAGE", Loaded());
}

}  // namespace qm
