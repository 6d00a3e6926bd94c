/*
 * Stores an output folder and its encoding as keys of one ini section, with the same fallback to
 * older keys as the single-file options.
 */
#include "session/UDestFolderOptions.h"

#include "foundation/USystemUtil.h"
#include "session/UDestFileOptions.h"

namespace qm {

TDestFolderOptions::TDestFolderOptions()
    : DestFolder(USystemUtil::GetMyDocumentsFolder() + "/export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFolder", DestFolder);
    ini.WriteString(section, "Encoding", Encoding);
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    // Loading replaces the constructor's default folder: if neither DestFolder nor DataFolder
    // holds a text, the folder ends up empty.
    DestFolder = ini.ReadString(section, "DestFolder", "");
    if (DestFolder.empty()) DestFolder = ini.ReadString(section, "DataFolder", "");
    // Using the file options' reader keeps one rule for old sessions in both kinds of destination.
    Encoding = TDestFileOptions::ReadEncoding(ini, section);
}

bool TDestFolderOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TDestFolderOptions>(other);
    return DestFolder == o.DestFolder && Encoding == o.Encoding;
}

}  // namespace qm
