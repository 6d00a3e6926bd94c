/*
 * Joins the file options and a format's export options into one destination, and passes saving,
 * loading and comparing on to both. Before a run, PrepareDataWriter copies the file name, encoding
 * and item lists into the export options, which create and own the writer; DataWriter only borrows
 * it. In an N-to-1 run, RefreshAfterNTo1First changes the field names on the writer already in
 * place.
 */
#include "session/UFileDestOptions.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"

namespace qm {

TFileDestOptions::TFileDestOptions(std::string destType, std::unique_ptr<TFileExportOptions> exportOptions)
    : FileOptions(std::make_unique<TDestFileOptions>()),
      ExportOptions(std::move(exportOptions)),
      DestType(std::move(destType)) {
    // ExportOptions must be set by now, as the matcher keeps a pointer to its table structure.
    DateFormatMatcher = ExportOptions->CreateDateFormatMatcher();
}

TFileDestOptions::~TFileDestOptions() {
    // The writer goes before the structure it was configured with.
    TFileDestOptions::FreeDataWriters();
}

void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // The items are joined before the first write, so one that cannot be saved throws while the
    // file is still unchanged.
    const std::string fields = JoinItems([](std::size_t) { return std::string(); });
    FileOptions->SaveToFile(fileName, section);
    ExportOptions->SaveToFile(fileName, section);
    TMyIniFile(fileName).WriteString(section, "Fields", fields);
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FileOptions->LoadFromFile(fileName, section);
    ExportOptions->FileName = FileOptions->DestFile;
    ExportOptions->LoadFromFile(fileName, section);
    const std::string fields = LoadIni(fileName).ReadString(section, "Fields", "");
    if (fields.empty()) return;
    TStringList items, parts;
    UStringUtil::SplitString(fields, '|', items);
    for (std::size_t i = 0; i < items.Count(); ++i) {
        UStringUtil::SplitString(items[i], '#', parts);
        if (parts.Count() < 4) throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
        // parts[1] is the unused second part: "d##yyyy#-" gives the name "d", the format "yyyy"
        // and the NULLIF text "-". The number flag is not stored, so loaded items are not numeric.
        AddItem({parts[0], parts[2], parts[3], false});
    }
}

bool TFileDestOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TFileDestOptions>(other);
    return FileOptions->SameAs(*o.FileOptions) && ExportOptions->SameAs(*o.ExportOptions) &&
           TDestOptions::SameAs(other);
}

void TFileDestOptions::FreeDataWriters() {
    // DataWriter points at the writer that FreeWriter releases, so it is cleared first.
    DataWriter = nullptr;
    ExportOptions->FreeWriter();
}

void TFileDestOptions::PrepareDataWriter() {
    ExportOptions->FileName = FileOptions->DestFile;
    // This replaces the previous writer, so the name and encoding have to be set again on the new
    // one.
    ExportOptions->CreateWriter();
    ExportOptions->Writer->SetFileName(FileOptions->DestFile);
    ExportOptions->Writer->SetEncoding(FileOptions->Encoding);
    ExportOptions->SetFields(ItemNames, ItemFormats, ItemNullIfs, NumberItems);
    ExportOptions->PerItemDestination = PerItemDestination;
    // The fields must be in the table structure before this call, which passes that structure to
    // the writer.
    ExportOptions->ConfigureWriter();
    DataWriter = ExportOptions->Writer.get();
}

void TFileDestOptions::RefreshAfterNTo1First(const TStringList& originColumnNames) {
    // Only the names change: a new column finds a stored format or NULLIF text only if its name
    // equals an earlier item's.
    ItemNames = originColumnNames;
    ExportOptions->SetFieldNames(originColumnNames);
    ExportOptions->ConfigureWriter();
}

std::string TFileDestOptions::SummaryText() {
    return "File: " + FileOptions->DestFile + " " + ExportOptions->GetDescriptionSuffix();
}

std::string TFileDestOptions::GetDestShortName() {
    // "out/a.csv" gives "a.csv".
    return std::filesystem::path(FileOptions->DestFile).filename().string();
}

void TFileDestOptions::AddDefaultItems() {
    throw Exception("TFileDestOptions.AddDefaultItems: a file destination has no default items.");
}

}  // namespace qm
