/*
 * Stores one file name in a settings section; on loading, an empty current key counts as missing
 * and lets the older key supply the name, while saving writes the current key alone.
 */
#include "formats/UTxtFileChoiceOptions.h"

namespace qm {

void TTxtFileChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile(fileName).WriteString(section, "SourceFile", FileName);
}

void TTxtFileChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    FileName = ini.ReadString(section, "SourceFile", "");
    if (FileName.empty()) FileName = ini.ReadString(section, "DataFile", "");
}

bool TTxtFileChoiceOptions::SameAs(const TDataConvertModel& other) {
    return FileName == SameClass<TTxtFileChoiceOptions>(other).FileName;
}

}  // namespace qm
