#include "foundation/ULobConvertOptions.h"

namespace qm {

void TLobConvertOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "ExportBlob", ExportBlob);
    ini.WriteBool(section, "ExportClob", ExportClob);
}

void TLobConvertOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    ExportBlob = ini.ReadBool(section, "ExportBlob", false);
    ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TLobConvertOptions>(other);
    return ExportClob == o.ExportClob && ExportBlob == o.ExportBlob;
}

void TLobConvertOptions::Assign(const TLobConvertOptions& other) {
    ExportClob = other.ExportClob;
    ExportBlob = other.ExportBlob;
}

}  // namespace qm
