/*
 * Keeps the settings of an export to one worksheet and hands them to the writer that carries it
 * out. The settings travel through an ini section, and SaveToFile and LoadFromFile must agree on
 * its keys. For a run, CreateWriter makes the writer and ConfigureWriter then fills it, so they
 * must be called in that order.
 */
#include "excel/component/UExcelExportOptions.h"

#include <charconv>
#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// The platform's text to boolean: "True" and "False" in any case, or a number (non-zero is
// true); other text raises.
bool StrToBool(const std::string& text) {
    const std::string lower = UUtf8::AsciiLower(text);
    if (lower == "true") return true;
    if (lower == "false") return false;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must take up the whole text: "-1" gives true and "0" false, while "1x" stops
    // before its end and raises, as does empty text.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return number != 0;
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

}  // namespace

void TExcelExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SheetName", SheetName);
    ini.WriteString(section, "SaveType", SaveType);
    ini.WriteInteger(section, "RecordLimit", RecordLimit);
    // Both values are numbers to StrToBool, so they load back as the same boolean.
    ini.WriteString(section, "ReplaceExistFile", ReplaceExistFile ? "-1" : "0");
}

void TExcelExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    SheetName = ini.ReadString(section, "SheetName", "");
    SaveType = ini.ReadString(section, "SaveType", "");
    RecordLimit = ini.ReadInteger(section, "RecordLimit", TExcelWriter::XlsMaxRows);
    // A missing key reads as "0", so an existing file is not replaced unless the section says so.
    ReplaceExistFile = StrToBool(ini.ReadString(section, "ReplaceExistFile", "0"));
}

bool TExcelExportOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TExcelExportOptions>(other);
    return SheetName == o.SheetName && SaveType == o.SaveType && RecordLimit == o.RecordLimit &&
           ReplaceExistFile == o.ReplaceExistFile;
}

void TExcelExportOptions::CopyFrom(const TFileExportOptions& other) {
    const auto& o = *TRttiUtil::CastTo<const TFileExportOptions, const TExcelExportOptions>(&other);
    SheetName = o.SheetName;
    SaveType = o.SaveType;
    RecordLimit = o.RecordLimit;
    ReplaceExistFile = o.ReplaceExistFile;
}

void TExcelExportOptions::CreateWriter() { Writer = std::make_unique<TDirectExcelWriter>(); }

void TExcelExportOptions::ConfigureWriter() {
    // ExcelWriter casts without a check, so Writer must already hold the TDirectExcelWriter from
    // CreateWriter.
    TDirectExcelWriter& writer = *ExcelWriter();
    writer.SetSheetName(SheetName);
    writer.SetRecordLimit(RecordLimit);
    writer.SetSaveType(SaveType);
    // The output names first: the target is checked against them before any backup is made.
    writer.SetExportOptions(TableStruct.get());
    std::error_code ec;
    // With ec passed, a failed lookup raises nothing and counts as no file, so no backup is made.
    if (std::filesystem::exists(writer.FileName, ec)) writer.Backup(ReplaceExistFile);
}

}  // namespace qm
