/*
 * Turns one set of folder settings into the export options of each table's own workbook.
 * ConfigureItem takes the folder, file type and row limit kept here and writes them, with the
 * item's names, into that item's file destination.
 */
#include "excel/component/UExcelFolderContainOptions.h"

#include "excel/component/UExcelExportOptions.h"
#include "session/UFileDestOptions.h"

namespace qm {

std::string TExcelFolderContainOptions::FileTypeExtension(const std::string& fileType) {
    if (fileType == "Xls (Excel)") return "xls";
    if (fileType == "Xlsx (Excel 2007)") return "xlsx";
    return {};
}

void TExcelFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFolder", DestFolder);
    ini.WriteString(section, "FileType", FileType);
    ini.WriteInteger(section, "RecordLimit", RecordLimit);
}

void TExcelFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    DestFolder = ini.ReadString(section, "DestFolder", "");
    // The older key counts only when "DestFolder" is missing or empty; SaveToFile writes just
    // "DestFolder", so saving moves the value to the newer key.
    if (DestFolder.empty()) DestFolder = ini.ReadString(section, "DataFolder", "");
    FileType = ini.ReadString(section, "FileType", "");
    RecordLimit = ini.ReadInteger(section, "RecordLimit", TExcelWriter::XlsMaxRows);
}

bool TExcelFolderContainOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TExcelFolderContainOptions>(other);
    return FileType == o.FileType && RecordLimit == o.RecordLimit && DestFolder == o.DestFolder;
}

void TExcelFolderContainOptions::ConfigureItem(TDestOptions& itemDestOptions, const TReferableItems& items) {
    auto* item = TRttiUtil::CastTo<TDestOptions, TFileDestOptions>(&itemDestOptions);
    auto* excel = TRttiUtil::CastTo<TFileExportOptions, TExcelExportOptions>(item->ExportOptions.get());
    excel->SheetName = items.SourceName;
    std::string folder = DestFolder;
    // An empty folder gets no slash, which would otherwise make the path start at the root. With
    // "/out", an item file name "orders" and type "Xlsx (Excel 2007)" the result is
    // "/out/orders.xlsx".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    item->FileOptions->DestFile = folder + ItemToFileName(items.DestName) + "." + FileTypeExtension(FileType);
    // TExcelExportOptions::ConfigureWriter passes this flag to Backup when the file already
    // exists.
    excel->ReplaceExistFile = true;
    excel->SaveType = "Replace";
    excel->RecordLimit = RecordLimit;
}

}  // namespace qm
