/*
 * Stores an output file name and its encoding as keys of one ini section and compares two such
 * pairs. Loading falls back to older keys when the current ones are empty, while saving writes the
 * current keys only.
 */
#include "session/UDestFileOptions.h"

namespace qm {

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFile", DestFile);
    ini.WriteString(section, "Encoding", Encoding);
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    DestFile = ini.ReadString(section, "DestFile", "");
    // An empty DestFile counts as missing, so DataFile is used even when the DestFile key exists.
    if (DestFile.empty()) DestFile = ini.ReadString(section, "DataFile", "");
    Encoding = ReadEncoding(ini, section);
}

bool TDestFileOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TDestFileOptions>(other);
    return DestFile == o.DestFile && Encoding == o.Encoding;
}

std::string TDestFileOptions::ReadEncoding(const TMyIniFile& ini, const std::string& section) {
    std::string encoding = ini.ReadString(section, "Encoding", "");
    // Without an Encoding text the flag decides, and an absent flag reads as false, so the result
    // is "ANSI" and never empty.
    if (encoding.empty()) encoding = ini.ReadBool(section, "UseUnicode", false) ? "Unicode" : "ANSI";
    return encoding;
}

}  // namespace qm
