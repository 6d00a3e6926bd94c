/*
 * Holds the settings for writing LOB values to separate files, and turns a row number into a path.
 * Saving, loading, comparing and assigning each handle the inherited options through the base
 * class and the three fields here. GetBlobFilePath only builds text, so EnsureBlobFolder has to
 * run for a row before its file can be created.
 */
#include "database/UBlobUnloadOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "foundation/Exception.h"

namespace qm {

namespace {

// The precision pads with zeros to at least eight digits and cuts nothing: 42 gives "00000042",
// 123456789 stays whole.
std::string EightDigits(std::int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8lld", static_cast<long long>(n));
    return buf;
}

void CreateFolder(const std::string& path) {
    // EEXIST counts as success, since many rows share one folder.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw EInOutError("Cannot create folder \"" + path + "\". " + std::strerror(errno));
}

}  // namespace

void TBlobUnloadOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TLobConvertOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
    ini.WriteString(section, "FolderRoot", FolderRoot);
    ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
}

void TBlobUnloadOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TLobConvertOptions::LoadFromFile(fileName, section);
    const TMyIniFile ini = LoadIni(fileName);
    ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
    FolderRoot = ini.ReadString(section, "FolderRoot", "");
    FolderFileCount = ini.ReadInteger(section, "FolderFileCount", 1000);
}

bool TBlobUnloadOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TBlobUnloadOptions>(other);
    return ToSeparateFile == o.ToSeparateFile && FolderRoot == o.FolderRoot &&
           FolderFileCount == o.FolderFileCount && TLobConvertOptions::SameAs(other);
}

void TBlobUnloadOptions::Assign(const TLobConvertOptions& other) {
    TLobConvertOptions::Assign(other);
    // A plain TLobConvertOptions makes the cast null, and the three fields here keep their values.
    if (const auto* o = dynamic_cast<const TBlobUnloadOptions*>(&other)) {
        ToSeparateFile = o->ToSeparateFile;
        FolderRoot = o->FolderRoot;
        FolderFileCount = o->FolderFileCount;
    }
}

void TBlobUnloadOptions::CheckFolderFileCount() const {
    // Zero, the field's initial value, would make the row division undefined.
    if (FolderFileCount < 1)
        throw Exception("FolderFileCount must be at least 1, not " + std::to_string(FolderFileCount) + ".");
}

std::string TBlobUnloadOptions::GetBlobFilePath(std::int64_t row) const {
    CheckFolderFileCount();
    // With 1000 per folder, row 2500 gives "/00000002/00002500" under the root. EnsureBlobFolder
    // must keep the same division.
    return FolderRoot + "/" + EightDigits(row / FolderFileCount) + "/" + EightDigits(row);
}

void TBlobUnloadOptions::EnsureBlobFolder(std::int64_t row) const {
    CheckFolderFileCount();
    // The root comes first because mkdir makes one level only; the root's own parent must already
    // exist.
    CreateFolder(FolderRoot);
    CreateFolder(FolderRoot + "/" + EightDigits(row / FolderFileCount));
}

}  // namespace qm
