/*
 * Keeps a run's error limit and log file name under two keys of the given section.
 */
#include "session/UConvertMiscOptions.h"

namespace qm {

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    // A file without the key gives 50, while a new object starts at 0; a stored 0 is kept.
    ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", 50);
    LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TConvertMiscOptions>(other);
    return LogFile == o.LogFile && ErrorsToAllow == o.ErrorsToAllow;
}

}  // namespace qm
