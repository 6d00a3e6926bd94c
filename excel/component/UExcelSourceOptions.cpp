#include "excel/component/UExcelSourceOptions.h"

#include "excel/component/UAdaptiveExcelReader.h"
#include "excel/component/UNativeExcelObject.h"
#include "foundation/ULog.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

void TExcelSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    const bool quoted = Sheet.size() >= 2 && Sheet.front() == '\'' && Sheet.back() == '\'';
    ini.WriteString(section, "Sheet", quoted ? "'" + Sheet + "'" : Sheet);
    ini.WriteString(section, "Header", Header ? "-1" : "0");
}

void TExcelSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::LoadFromFile(fileName, section);
    const TMyIniFile ini = LoadIni(fileName);
    SetSheet(ini.ReadString(section, "Sheet", ""));
    SetSheet(UStringUtil::Dequote(Sheet, '\''));
    Header = ini.ReadBool(section, "Header", false);
}

bool TExcelSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TExcelSourceOptions>(other);
    return Sheet == o.Sheet && Header == o.Header && TFileSourceOptions::SameAs(other);
}

void TExcelSourceOptions::CreateDataReader() {
    auto reader = std::make_unique<TAdaptiveExcelReader>();
    // A run reads its sheets row by row; the page shows workbooks through a reader of its own.
    if (auto* native = dynamic_cast<TNativeExcelObject*>(reader->NativeObject.get())) native->Streamed = true;
    CreatedReader = std::move(reader);
}

TExcelReader* TExcelSourceOptions::GetExcelReader() {
    return TRttiUtil::CastTo<TDataReader, TExcelReader>(&Reader());
}

void TExcelSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TExcelReader& reader = *GetExcelReader();
    reader.SetFileName(GetSourceFile());
    if (SetType == "SetTypeNToN" || TExcelReader::IsAllSheets(Sheet) || reader.HasSheet(Sheet)) {
        reader.SetSheetName(Sheet);
    } else {
        reader.UseFirstSheet();
        // Loading another sheet's rows is worth a trace, once for each run's repeated set-up.
        const std::string note = "Sheet \"" + Sheet + "\" not found in " + reader.FileName + ", reading sheet \"" +
                                 reader.SheetName + "\" instead";
        if (!Sheet.empty() && note != fallbackNote_) TLog::Global().Info(note);
        fallbackNote_ = note;
    }
    reader.SetHasHeader(Header);
    if (!TExcelReader::IsAllSheets(reader.SheetName)) ItemName = reader.SheetName;
}

std::string TExcelSourceOptions::GetSourceDescription() {
    if (!SourceUrl.empty()) return SourceUrl;
    return Sheet.empty() ? GetSourceFile() : GetSourceFile() + " sheet: " + Sheet;
}

void TExcelSourceOptions::SetSheet(const std::string& name) {
    Sheet = name;
    if (TExcelReader::IsAllSheets(name)) return;
    std::string item = name;
    std::erase(item, '$');
    ItemName = item;
}

}  // namespace qm
