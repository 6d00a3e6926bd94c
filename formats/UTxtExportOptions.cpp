/*
 * Keeps the settings of delimited text output in an INI section and transfers them to a
 * TTxtWriter. Loading accepts current and older key names, while saving writes the current ones
 * alone. FileExtension stands apart: it is worked out on loading and is neither saved, compared
 * nor copied here. CreateWriter has to run before ConfigureWriter, which uses the writer without
 * checking for it.
 */
#include "formats/UTxtExportOptions.h"

#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

void WriteFlag(TMyIniFile& ini, const std::string& section, const char* key, bool value) {
    ini.WriteString(section, key, value ? "-1" : "0");
}

// The current key; the older one only while the value is still the default.
bool ReadFlag(const TMyIniFile& ini, const std::string& section, const char* key, const char* legacyKey,
              bool defaultValue) {
    // With a default of true, a current "0" decides at once, while a missing key reads as true and
    // lets the older key decide.
    const bool value = ini.ReadBool(section, key, defaultValue);
    return value == defaultValue ? ini.ReadBool(section, legacyKey, defaultValue) : value;
}

// An empty current value counts as missing, so the older key can still supply the text.
std::string ReadText(const TMyIniFile& ini, const std::string& section, const char* key,
                     const char* legacyKey) {
    const std::string value = ini.ReadString(section, key, "");
    return value.empty() ? ini.ReadString(section, legacyKey, "") : value;
}

}  // namespace

void TTxtExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestDelimiter", Delimiter);
    ini.WriteString(section, "DestQuotedBy", QuotedBy);
    WriteFlag(ini, section, "DestQuotedNumber", QuotedNumber);
    WriteFlag(ini, section, "DestHeader", Header);
    WriteFlag(ini, section, "DestTrailing", Trailing);
    WriteFlag(ini, section, "DestReplaceCRLF", ReplaceCRLF);
}

void TTxtExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    Delimiter = ReadText(ini, section, "DestDelimiter", "Delimiter");
    QuotedBy = ReadText(ini, section, "DestQuotedBy", "QuotedBy");
    // Numbers are quoted and line breaks replaced when a file has neither key, although a newly
    // constructed object starts with both flags false.
    QuotedNumber = ReadFlag(ini, section, "DestQuotedNumber", "QuotedNumber", true);
    Header = ReadFlag(ini, section, "DestHeader", "Header", false);
    Trailing = ReadFlag(ini, section, "DestTrailing", "Trailing", false);
    ReplaceCRLF = ReadFlag(ini, section, "DestReplaceCRLF", "ReplaceCRLF", true);
    std::string type = ini.ReadString(section, "FileType", "");
    // Without "FileType", a "DestType" of "CsvSet" gives "csv"; with neither key, the default
    // "TxtSet" gives "txt".
    if (type.empty()) type = UStringUtil::BeforeFirst(ini.ReadString(section, "DestType", "TxtSet"), "Set");
    FileExtension = UUtf8::AsciiLower(type);
}

bool TTxtExportOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TTxtExportOptions>(other);
    return Delimiter == o.Delimiter && QuotedBy == o.QuotedBy && QuotedNumber == o.QuotedNumber &&
           Header == o.Header && Trailing == o.Trailing && ReplaceCRLF == o.ReplaceCRLF;
}

// The argument must itself be a TTxtExportOptions, since the cast result is dereferenced directly.
// Writer and FileExtension keep their values.
void TTxtExportOptions::CopyFrom(const TFileExportOptions& other) {
    const auto& o = *TRttiUtil::CastTo<const TFileExportOptions, const TTxtExportOptions>(&other);
    Delimiter = o.Delimiter;
    QuotedBy = o.QuotedBy;
    QuotedNumber = o.QuotedNumber;
    Header = o.Header;
    Trailing = o.Trailing;
    ReplaceCRLF = o.ReplaceCRLF;
}

void TTxtExportOptions::CreateWriter() {
    Writer = std::make_unique<TTxtWriter>();
}

void TTxtExportOptions::ConfigureWriter() {
    TTxtWriter& writer = *TxtWriter();
    writer.SetDelimiterName(Delimiter);
    // The writer knows no "None": an empty quote text stands for no quoting, so the word is
    // translated here.
    writer.SetQuotedBy(QuotedBy == "None" ? std::string() : QuotedBy);
    writer.SetHeader(Header);
    writer.SetTrailing(Trailing);
    writer.SetQuotedNumber(QuotedNumber);
    writer.SetReplaceCRLF(ReplaceCRLF);
    // The writer receives a plain pointer; the structure remains owned by this object.
    writer.SetExportOptions(TableStruct.get());
}

}  // namespace qm
