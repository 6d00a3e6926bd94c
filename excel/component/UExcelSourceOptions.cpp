/*
 * Keeps the choice of sheet and header, stores it in an ini section and passes it to a workbook
 * reader. ConfigDataReader settles the sheet against the file before rows are read, and SetSheet
 * keeps ItemName in step with the sheet.
 */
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
    // A lone "'" is both front and back, hence the size test.
    const bool quoted = Sheet.size() >= 2 && Sheet.front() == '\'' && Sheet.back() == '\'';
    // The added pair is there for the Dequote in LoadFromFile to take off, so the name's own
    // quotes are kept.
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
    // HasSheet and UseFirstSheet open the reader's FileName, so it must be set before them.
    reader.SetFileName(GetSourceFile());
    // The tests stop at the first that holds: with "SetTypeNToN" or "ALL" the name is taken as it
    // is, without opening the workbook here.
    if (SetType == "SetTypeNToN" || TExcelReader::IsAllSheets(Sheet) || (!Sheet.empty() && reader.HasSheet(Sheet))) {
        reader.SetSheetName(Sheet);
    } else if (Sheet.empty()) {
        reader.UseFirstSheet();
    } else {
        // Another sheet's rows would load in its place, and a Replace would refill the table
        // from them: the item fails before anything is written.
        std::string sheets;
        // The failed HasSheet has just opened the workbook, so its names are listed.
        for (const std::string& name : reader.GetSheetNames()) sheets += (sheets.empty() ? "\"" : ", \"") + name + "\"";
        throw Exception("Sheet \"" + Sheet + "\" is not in " + reader.FileName + " (its sheets: " +
                        (sheets.empty() ? std::string("none") : sheets) + ")");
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
    // "ALL" names no single sheet, so ItemName stays as it was; otherwise "Data$" gives the item
    // "Data".
    if (TExcelReader::IsAllSheets(name)) return;
    std::string item = name;
    std::erase(item, '$');
    ItemName = item;
}

}  // namespace qm
