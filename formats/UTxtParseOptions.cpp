/*
 * Holds the settings for splitting a text file into rows and fields, and translates delimiter and
 * quote between their stored text and character codes. LoadFromFile accepts current and older keys
 * and refuses a quote equal to the delimiter; SaveToFile writes the current keys. ApplyToReader
 * hands the settings to a TTxtReader, and SettingsKey packs the same values into one string that
 * can be compared.
 */
#include "formats/UTxtParseOptions.h"

#include "formats/UTxtParseUtil.h"
#include "formats/UTxtReader.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

constexpr const char* kAutoDetect = "Auto Detect";

// The current key's text, or the older key's when the current one gives `none`.
std::string ReadText(const TMyIniFile& ini, const std::string& section, const char* key, const char* legacy,
                     const std::string& none) {
    // For the encoding, `none` is "Auto Detect", so a current key holding that text still lets the
    // older key name an encoding.
    const std::string value = ini.ReadString(section, key, none);
    return value == none ? ini.ReadString(section, legacy, none) : value;
}

// Either key can switch the flag on; a current "0" does not cancel an older true.
bool ReadFlag(const TMyIniFile& ini, const std::string& section, const char* key, const char* legacy) {
    return ini.ReadBool(section, key, false) || ini.ReadBool(section, legacy, false);
}

// Zero stands for no count given, so only a nonzero current value keeps the older key from being
// read.
int ReadCount(const TMyIniFile& ini, const std::string& section, const char* key, const char* legacy) {
    const int value = ini.ReadInteger(section, key, 0);
    return value != 0 ? value : ini.ReadInteger(section, legacy, 0);
}

}  // namespace

// FileName is loaded by this class but not written here.
void TTxtParseOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceEncodingName", EncodingName);
    ini.WriteInteger(section, "TxtStartRow", StartRow);
    ini.WriteString(section, "SourceDelimiter", UTxtParseUtil::DelimiterToName(Delimiter));
    ini.WriteString(section, "SourceQuotedBy", UTxtParseUtil::QuoteToText(QuoteChar));
    ini.WriteInteger(section, "SourceHeader", Header ? -1 : 0);
    ini.WriteInteger(section, "SourceMultiLine", MultiLine ? -1 : 0);
    ini.WriteInteger(section, "SourceColumnCount", ColumnCount);
}

void TTxtParseOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    FileName = ReadText(ini, section, "SourceFile", "DataFile", "");
    EncodingName = ReadText(ini, section, "SourceEncodingName", "EncodingName", kAutoDetect);
    // The start row has no older key; without "TxtStartRow" it is 1.
    StartRow = ini.ReadInteger(section, "TxtStartRow", 1);
    Delimiter = UTxtParseUtil::DelimiterFromName(ReadText(ini, section, "SourceDelimiter", "Delimiter", ""));
    // A QuoteChar of 0 means no quoting and is exempt from the clash test. When that test throws,
    // the fields read so far have already been replaced, so the object is only partly loaded.
    QuoteChar = UTxtParseUtil::QuoteFromText(ReadText(ini, section, "SourceQuotedBy", "QuotedBy", ""));
    // A quote that is also the delimiter splits no field the same way twice.
    if (QuoteChar != 0 && QuoteChar == Delimiter)
        throw EInvalidSession("Invalid SourceQuotedBy in " + fileName + ": the quote character is the delimiter.");
    Header = ReadFlag(ini, section, "SourceHeader", "Header");
    MultiLine = ReadFlag(ini, section, "SourceMultiLine", "MultiLine");
    ColumnCount = ReadCount(ini, section, "SourceColumnCount", "ColumnCount");
}

// FileName is left out, so two different files read by the same settings compare equal;
// SettingsKey does tell them apart.
bool TTxtParseOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TTxtParseOptions>(other);
    return EncodingName == o.EncodingName && StartRow == o.StartRow && Delimiter == o.Delimiter &&
           QuoteChar == o.QuoteChar && Header == o.Header && MultiLine == o.MultiLine &&
           ColumnCount == o.ColumnCount;
}

// Delimiter and quote go in as numbers, so a comma or line break used as one cannot be mistaken
// for a separator of the key. For a.txt, "Auto Detect", row 1, comma, double quote, header on,
// multi-line off and count 0, the last line of the key is "1,44,34,10,0".
std::string TTxtParseOptions::SettingsKey() const {
    return FileName + '\n' + EncodingName + '\n' + std::to_string(StartRow) + ',' +
           std::to_string(static_cast<std::uint32_t>(Delimiter)) + ',' +
           std::to_string(static_cast<std::uint32_t>(QuoteChar)) + ',' + (Header ? '1' : '0') +
           (MultiLine ? '1' : '0') + ',' + std::to_string(ColumnCount);
}

// Passes the same eight values that SettingsKey contains. A new setting that affects reading
// belongs in both, or equal keys would stand for different results.
void TTxtParseOptions::ApplyToReader(TTxtReader& reader) const {
    reader.SetFileName(FileName);
    reader.SetEncodingName(EncodingName);
    reader.SetStartRow(StartRow);
    reader.SetMultiLine(MultiLine);
    reader.SetDelimiter(Delimiter);
    reader.SetQuoteChar(QuoteChar);
    reader.SetHasHeader(Header);
    reader.SetColumnCount(ColumnCount);
}

}  // namespace qm
