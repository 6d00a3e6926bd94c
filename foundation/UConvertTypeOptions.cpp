/*
 * Holds the source and destination types of a conversion and moves them between a combined name,
 * an INI section and memory. For a session file, FindSessionSection picks the section first and
 * LoadFromFile then reads the four keys from it. The two types are stored apart from ConvertType,
 * and changing one does not update the other; only CreateFromConvertType and Clone derive types
 * from the combined name. The shape tests look at the two types alone.
 */
#include "foundation/UConvertTypeOptions.h"

#include <filesystem>

#include "foundation/UConvertTypes.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

// A plain pointer that starts null and does not keep its object alive: users must allow for null,
// and the object must outlive their use of it.
TConvertTypeOptions* CurrentConvertTypeOptions = nullptr;

using UConvertTypes::IsSetType;

void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "ConvertType", ConvertType);
    ini.WriteString(section, "SourceType", SourceType);
    ini.WriteString(section, "DestType", DestType);
    ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    // A missing key gives the empty text, so loading replaces all four fields and leaves nothing
    // of their earlier values.
    ConvertType = ini.ReadString(section, "ConvertType", "");
    SourceType = ini.ReadString(section, "SourceType", "");
    DestType = ini.ReadString(section, "DestType", "");
    SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TConvertTypeOptions>(other);
    return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
           SourceStoreType == o.SourceStoreType;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromConvertType(
    const std::string& convertType) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = convertType;
    // "TableSetToSelectFileSet" splits at its first "To" into "TableSet" and "SelectFileSet".
    options->SourceType = UStringUtil::BeforeFirst(convertType, "To");
    options->DestType = UStringUtil::AfterFirst(convertType, "To");
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromSessionFile(const std::string& fileName) {
    const std::string section = FindSessionSection(fileName);
    if (section.empty()) return nullptr;
    auto options = std::make_unique<TConvertTypeOptions>();
    options->LoadFromFile(fileName, section);
    // Both types must be stored in the section itself. Unlike Clone, this does not derive them
    // from ConvertType, so a section with only that key gives null.
    if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
    return options;
}

std::string TConvertTypeOptions::ReadLegacyDestType(const std::string& fileName) {
    const TMyIniFile ini = LoadIni(fileName);
    std::string type = ini.ReadString("Unload", "DestType", "");
    // A set of files is as old as a single file: its format is in "FileType" too.
    if (type.empty() || type == "SelectFile" || type == "SelectFileSet")
        type = ini.ReadString("Unload", "FileType", "");
    // Only the CSV name is replaced; any other type keeps the spelling it has in the file.
    return UUtf8::AsciiUpper(type) == "CSV" ? "Txt" : type;
}

std::string TConvertTypeOptions::FindSessionSection(const std::string& fileName) {
    // Through the INI reader, which shares one reading of the file with the session's models; a
    // file that is not there raises as the plain reader does.
    std::error_code ec;
    const std::string text = UUtf8::AsciiLower(std::filesystem::is_regular_file(fileName, ec)
                                                   ? TMyIniFile(fileName).Text()
                                                   : UFileUtil::ReadTextFile(fileName));
    // The order of this list decides, not the order in the file: with [Convert] above [Load] the
    // result is "Load". The brackets are part of the search, so "[DBImport]" does not pass for
    // "Import".
    for (const char* section : {"Load", "Unload", "Import", "Export", "Convert"}) {
        if (text.find("[" + UUtf8::AsciiLower(section) + "]") != std::string::npos) return section;
    }
    return {};
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const {
    auto copy = std::make_unique<TConvertTypeOptions>(*this);
    // Only empty types are filled, and only in the copy. With ConvertType "CsvToTable", an empty
    // source becomes "Csv" while a destination already set to "TableSet" stays.
    if (copy->SourceType.empty()) copy->SourceType = UStringUtil::BeforeFirst(ConvertType, "To");
    if (copy->DestType.empty()) copy->DestType = UStringUtil::AfterFirst(ConvertType, "To");
    return copy;
}

bool TConvertTypeOptions::Is1To1() const {
    // Empty types count as single items here. A single source with a set as destination fits none
    // of the three tests, so a false from two of them does not prove the third.
    return !IsSetType(SourceType) && !IsSetType(DestType);
}

bool TConvertTypeOptions::IsNTo1() const {
    return IsSetType(SourceType) && !IsSetType(DestType);
}

bool TConvertTypeOptions::IsNToN() const {
    return IsSetType(SourceType) && IsSetType(DestType);
}

std::string TConvertTypeOptions::GetText() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
           ", SourceStoreType: " + SourceStoreType;
}

}  // namespace qm
