/*
 * Lets tests build convert sessions whose data comes from CSV files or three fixed rows and ends
 * in a recording writer or a text export. The factory maps type words such as Txt or Table to
 * class names, and those names to classes, so a convert type string is enough to pick the parts.
 * Options keep their settings under their own keys in an ini section. A source must create its
 * reader before configuring it, and configure it before it is opened. The set choices list the
 * items and pass one name at a time to an item's source options.
 */
#pragma once
// A session object factory with test parts registered for the product's
// convert types: delimited-text files read by a small CSV reader, tables held
// in memory, a recording table destination and a text export.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SessionTestUtil.h"
#include "database/UTxtWriter.h"
#include "foundation/UFileReader.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFileSourceOptions.h"
#include "session/UNItemSourceSetOptions.h"

namespace qm::test {

// Comma-separated lines, the first one naming the columns.
class TCsvTestReader : public TFileReader {
    QM_CLASS(TCsvTestReader)
public:
    bool NeedFileSummary() override { return false; }
    // Reads the whole file at once, so FileName must be set beforehand and later changes to the
    // file stay unseen until the next Open.
    void Open() override {
        SetFileName(FileName);
        TStringList lines;
        lines.SetText(UFileUtil::ReadTextFile(FileName));
        // A second Open must start from an empty list, or the rows of the first would be kept and
        // counted twice.
        rows_.clear();
        for (std::size_t i = 0; i < lines.Count(); ++i) {
            TStringList parts;
            UStringUtil::SplitString(lines[i], ',', parts);
            if (i == 0)
                ColumnNames = parts;
            else
                rows_.push_back(parts);
        }
        // Row numbers are 1-based, so this stands on the first data row, or just past the end if
        // the file has a header alone.
        RowIndex = 1;
    }
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override { RowIndex = rowIndex; }
    // The lower bound matters because GotoIndex stores any number unchecked; the upper one makes
    // an empty file end at once (1 <= 0 is false).
    bool HasNext() override { return RowIndex >= 1 && RowIndex <= static_cast<std::int64_t>(rows_.size()); }
    void Next() override { ++RowIndex; }
    std::int64_t GetRowCount() override { return static_cast<std::int64_t>(rows_.size()); }
    // Call it only while HasNext is true: the row index is used without a check.
    std::string ColumnValueNoFileName(int column) override {
        const TStringList& row = rows_[static_cast<std::size_t>(RowIndex - 1)];
        // A line with fewer fields than the header gives empty text for the missing ones. A
        // negative column turns into a huge unsigned number and ends up in the same branch.
        return static_cast<std::size_t>(column) < row.Count() ? row[static_cast<std::size_t>(column)] : "";
    }

private:
    std::vector<TStringList> rows_;
};

// A delimited-text source with one key of its own.
class TTestTxtSourceOptions : public TFileSourceOptions {
    QM_CLASS(TTestTxtSourceOptions)
public:
    // The base writes its keys first and this class adds one more to the same section; loading
    // mirrors that order.
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        TFileSourceOptions::SaveToFile(fileName, section);
        TMyIniFile(fileName).WriteString(section, "SourceDelimiter", Delimiter);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        TFileSourceOptions::LoadFromFile(fileName, section);
        Delimiter = LoadIni(fileName).ReadString(section, "SourceDelimiter", "");
    }
    // The base comparison comes first, so the delimiters are compared only when everything the
    // base looks at already agrees.
    bool SameAs(const TDataConvertModel& other) override {
        return TFileSourceOptions::SameAs(other) &&
               Delimiter == SameClass<TTestTxtSourceOptions>(other).Delimiter;
    }
    void CreateDataReader() override { CreatedReader = std::make_unique<TCsvTestReader>(); }
    // Needs the reader from CreateDataReader, since CreatedReader is dereferenced and cast without
    // a check. The file name has to arrive here because the reader's Open takes it from its own
    // field.
    void ConfigDataReader() override {
        TFileSourceOptions::ConfigDataReader();
        static_cast<TFileReader&>(*CreatedReader).FileName = SourceFile;
    }

    std::string Delimiter;
};

// A table held in memory: three rows of ID and NAME.
class TTestTableSourceOptions : public TMemorySourceOptions {
    QM_CLASS(TTestTableSourceOptions)
public:
    // RowTotal keeps its default of -1, so the reader made from these fields reports three rows,
    // whatever table name is chosen.
    TTestTableSourceOptions() {
        Names = {"ID", "NAME"};
        Rows = {{"1", "a"}, {"2", "b"}, {"3", "c"}};
    }
    // Only the table name is stored on top of the base keys. The rows are not, as the constructor
    // supplies them again.
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        TSourceOptions::SaveToFile(fileName, section);
        TMyIniFile(fileName).WriteString(section, "SourceTable", Table);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        TSourceOptions::LoadFromFile(fileName, section);
        Table = LoadIni(fileName).ReadString(section, "SourceTable", "");
    }
    bool SameAs(const TDataConvertModel& other) override {
        return TSourceOptions::SameAs(other) && Table == SameClass<TTestTableSourceOptions>(other).Table;
    }
    std::string GetSourceDescription() override { return "Table: " + Table; }
    std::string GetSourceShortName() override { return Table; }
    // One name fills all three fields, so a test can tell from ItemName which item of a set was
    // selected last.
    void SetSourceName(const std::string& name) override { Table = ItemName = ItemTitle = name; }

    std::string Table;
};

// The files of a folder, in name order.
class TTestFolderChoiceOptions : public TSourceSetChoiceOptions {
    QM_CLASS(TTestFolderChoiceOptions)
public:
    // The file list is left out because it can be read from the folder again.
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        TMyIniFile(fileName).WriteString(section, "SourceFolder", Folder);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        Folder = LoadIni(fileName).ReadString(section, "SourceFolder", "");
        // Files depends on Folder, so it has to be rebuilt as soon as the folder changes;
        // otherwise the count and the items would still be those of the old folder.
        Refresh();
    }
    bool SameAs(const TDataConvertModel& other) override {
        return Folder == SameClass<TTestFolderChoiceOptions>(other).Folder;
    }
    void Refresh() override {
        // The list is filled by adding, so it is emptied first to let Refresh be called
        // repeatedly.
        Files.Clear();
        std::vector<std::string> names;
        // With an error code the iterator's constructor does not throw: a missing folder or an
        // empty folder name yields no entries, and the set is simply empty.
        std::error_code ec;
        // Entries are not filtered by kind, so a subfolder would be listed as an item too.
        for (const auto& entry : std::filesystem::directory_iterator(Folder, ec))
            names.push_back(entry.path().filename().string());
        // The order in which a directory is walked is unspecified. Sorting fixes which file has
        // which index, and with it which one counts as first and last.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) Files.Add(name);
    }
    std::string GetFirstItem() override { return Files.Empty() ? "" : ToFullName(Files[0]); }
    std::size_t GetItemCount() override { return Files.Count(); }
    // The index must be below GetItemCount. The item gets the path with the folder, since its
    // reader opens the name as it stands.
    void ConfigureChildOptions(TSourceOptions& item, std::size_t index) override {
        item.SetSourceName(ToFullName(Files[index]));
    }
    // Expects the bare file name, because Files holds names without their folder.
    std::ptrdiff_t IndexOfItem(const std::string& name) override { return Files.IndexOf(name); }
    const TStringList& GetItems() override { return Files; }
    std::string GetSetName() override { return Folder; }
    std::string ToFullName(const std::string& name) override { return Folder + "/" + name; }
    std::string ItemToDestName(const std::string& item) override { return UFileUtil::RemoveFileExt(item); }

    std::string Folder;
    // Valid for the current Folder only after Refresh; code that assigns Folder directly must call
    // it.
    TStringList Files;
};

// The chosen tables of a schema ("SelectedItems", comma-separated).
class TTestSchemaChoiceOptions : public TSourceSetChoiceOptions {
    QM_CLASS(TTestSchemaChoiceOptions)
public:
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        // TTestItemMapSourceColumnOptions reads this same key, so the item map and the set choice
        // show the same tables when loaded from one section.
        TMyIniFile(fileName).WriteString(section, "SelectedItems", Tables.CommaText());
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        Tables.SetCommaText(LoadIni(fileName).ReadString(section, "SelectedItems", ""));
    }
    bool SameAs(const TDataConvertModel& other) override {
        return Tables == SameClass<TTestSchemaChoiceOptions>(other).Tables;
    }
    std::string GetFirstItem() override { return Tables.Empty() ? "" : Tables[0]; }
    std::size_t GetItemCount() override { return Tables.Count(); }
    void ConfigureChildOptions(TSourceOptions& item, std::size_t index) override {
        item.SetSourceName(Tables[index]);
    }
    std::ptrdiff_t IndexOfItem(const std::string& name) override { return Tables.IndexOf(name); }
    const TStringList& GetItems() override { return Tables; }
    // A constant: the set's name does not depend on the tables chosen.
    std::string GetSetName() override { return "SCOTT"; }

    TStringList Tables;
};

// A table destination whose writer records the rows.
class TTestTableDestOptions : public TDestOptions {
    QM_CLASS(TTestTableDestOptions)
public:
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        TMyIniFile(fileName).WriteString(section, "DestTable", Table);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        Table = LoadIni(fileName).ReadString(section, "DestTable", "");
    }
    bool SameAs(const TDataConvertModel& other) override {
        return TDestOptions::SameAs(other) && Table == SameClass<TTestTableDestOptions>(other).Table;
    }
    void CreateDataWriters() override {}
    // Makes a fresh writer on every call, so a test finds one entry in Writers for each
    // preparation.
    void PrepareDataWriter() override {
        auto writer = std::make_unique<TRecordingWriter>();
        writer->Names = {"ID", "NAME"};
        // Setup runs before the writer is handed over, so hooks and failure switches are in place
        // by the time the record loop uses it.
        if (Setup) Setup(*writer);
        // The raw pointer has to be taken before the move below, which leaves the local pointer
        // null. The list does not own the writers.
        Writers.push_back(writer.get());
        SetOwnedDataWriter(std::move(writer));
    }
    void RefreshAfterNTo1First(const TStringList&) override {}
    // The table name doubles as a switch: a test names the table "struct only" to get a
    // destination that wants no rows.
    bool ShouldWriteData() override { return Table != "struct only"; }
    std::string SummaryText() override { return Table.empty() ? "" : "Table: " + Table; }
    std::string GetDestShortName() override { return Table; }
    void AddDefaultItems() override {}

    std::string Table;
    std::function<void(TRecordingWriter&)> Setup;
    std::vector<TRecordingWriter*> Writers;  // every writer made, the last one alive
};

// Delimited-text export through TTxtWriter.
class TTestTxtExportOptions : public TFileExportOptions {
    QM_CLASS(TTestTxtExportOptions)
public:
    // The key differs from the source's "SourceDelimiter", so both ends of a session can keep
    // their delimiters in one section.
    void SaveToFile(const std::string& fileName, const std::string& section) override {
        TMyIniFile(fileName).WriteString(section, "DestDelimiter", Delimiter);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        // A missing key gives a comma, the same as the field's initial value, whereas a source
        // without its key gets an empty delimiter.
        Delimiter = LoadIni(fileName).ReadString(section, "DestDelimiter", ",");
    }
    // ItemName stays out of the comparison, as it belongs to the current item and is not saved
    // either.
    bool SameAs(const TDataConvertModel& other) override {
        return Delimiter == SameClass<TTestTxtExportOptions>(other).Delimiter;
    }
    // Carries the settings of a folder's shared export options over to one item's. ItemName is not
    // copied but set through SetItemName. Options of another class make the reference cast throw
    // std::bad_cast.
    void CopyFrom(const TFileExportOptions& other) override {
        Delimiter = dynamic_cast<const TTestTxtExportOptions&>(other).Delimiter;
    }
    void CreateWriter() override { Writer = std::make_unique<TTxtWriter>(); }
    // Relies on CreateWriter having run, because the writer is dereferenced and cast unchecked.
    void ConfigureWriter() override {
        auto& writer = static_cast<TTxtWriter&>(*Writer);
        writer.SetDelimiterName(Delimiter);
        writer.SetQuotedBy("");
        writer.SetHeader(true);
        // Passes a plain pointer; the structure remains owned by these options.
        writer.SetExportOptions(TableStruct.get());
    }
    void SetItemName(const std::string& name) override { ItemName = name; }
    std::string GetFileExtension() override { return "txt"; }

    std::string Delimiter = ",";
    std::string ItemName;
};

// The N-to-N item map columns: the chosen tables, and file names after them.
class TTestItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
    QM_CLASS(TTestItemMapSourceColumnOptions)
public:
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        TStringList names;
        // Takes the names straight from the saved selection, so the map can be filled without
        // asking the set choice.
        names.SetCommaText(LoadIni(fileName).ReadString(section, "SelectedItems", ""));
        SetItems(names);
    }
};

// Asks the source set for destination names and keeps a record of the items it was told about.
class TTestItemMapDestColumnOptions : public TItemMapDestColumnOptions {
    QM_CLASS(TTestItemMapDestColumnOptions)
public:
    std::string GetDestItemName(std::size_t index) override {
        // The set must be one of N items; another kind makes this cast throw std::bad_cast.
        auto& set = dynamic_cast<TNItemSourceSetOptions&>(*SourceSetOptions);
        // The lookup goes by the source name found at this index, not by the index itself, so the
        // map and the set need not list their items in the same order.
        return set.GetDestItemName((*Items)[index].SourceName);
    }
    void ItemSelected(const std::string& name) override { Selected.push_back(name); }

    std::vector<std::string> Selected;
};

// The product's vocabulary of extensions, settings and parts, over the test parts.
class TTestSessionFactory : public TConvertSessionObjectFactory {
    QM_CLASS(TTestSessionFactory)
public:
    // Extensions are registered with their dot here, while the file settings below hold them
    // without it.
    void RegisterSessionExtensions() override {
        for (const auto& [ext, type] : {std::pair{".ldr", "TxtToTable"},
                                        {".ldm", "TxtSetToTable"},
                                        {".xlf", "ExcelToTable"},
                                        {".uld", "TableToSelectFile"},
                                        {".ulq", "QueryToSelectFile"},
                                        {".uls", "TableSetToSelectFile"},
                                        {".ula", "TableSetToSelectFileSet"}})
            RegisterSessionExtension(ext, type);
    }
    // The last value is "Load" for the types that end in a table and "Unload" for those that start
    // from a table or query.
    void RegisterSessionFileSettings() override {
        // Three types with a single source file share one entry, so their sessions use the same
        // list, dialog filter and extension.
        for (const char* type : {"TxtToTable", "CsvToTable", "ExcelToTable"})
            FileSettings[type] = {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"};
        FileSettings["TxtSetToTable"] = {"FolderSessionList", "Load Files(*.ldm)|*.ldm", "ldm", "Load"};
        FileSettings["TableToSelectFile"] = {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld",
                                             "Unload"};
        FileSettings["QueryToSelectFile"] = {"QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq",
                                             "Unload"};
        FileSettings["TableSetToSelectFile"] = {
            "SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"};
        FileSettings["TableSetToSelectFileSet"] = {"AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula",
                                                   "Unload"};
    }
    void RegisterPageForms() override {}
    // Works in two steps: a type word and a role lead to a class name, and that name to a class.
    // The names drop the leading T, so "TestTxtSourceOptions" stands for TTestTxtSourceOptions. A
    // new part needs both registrations.
    void RegisterPartClasses() override {
        // Excel gets the same classes as Txt, so an Excel session in these tests reads
        // comma-separated text.
        for (const char* type : {"Txt", "Excel"}) {
            RegisterSourceClass(type, "SourceOptions", "TestTxtSourceOptions");
            RegisterSourceClass(type, "SourceSetChoiceOptions", "TestFolderChoiceOptions");
        }
        // A query gets the single source but no set choice, which is registered for Table alone
        // just below.
        for (const char* type : {"Table", "Query"})
            RegisterSourceClass(type, "SourceOptions", "TestTableSourceOptions");
        RegisterSourceClass("Table", "SourceSetChoiceOptions", "TestSchemaChoiceOptions");
        RegisterDestClass("Table", "DestOptions", "TestTableDestOptions");
        // The product's own file and folder destinations are used here; only the export options
        // inside them are test parts.
        RegisterDestClass("Txt", "DestOptions", "FileDestOptions");
        RegisterDestClass("Txt", "FileExportOptions", "TestTxtExportOptions");
        RegisterDestClass("Txt", "DestSetContainOptions", "FolderContainOptions");
        // These lines make the names used above resolvable; a test class named there but left out
        // here could not be created by name.
        QM_REGISTER_CLASS(UTestTxtSourceOptions, TTestTxtSourceOptions);
        QM_REGISTER_CLASS(UTestTableSourceOptions, TTestTableSourceOptions);
        QM_REGISTER_CLASS(UTestFolderChoiceOptions, TTestFolderChoiceOptions);
        QM_REGISTER_CLASS(UTestSchemaChoiceOptions, TTestSchemaChoiceOptions);
        QM_REGISTER_CLASS(UTestTableDestOptions, TTestTableDestOptions);
        QM_REGISTER_CLASS(UTestTxtExportOptions, TTestTxtExportOptions);
    }
    // The convert type is ignored: every type gets the same test column.
    std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
        return std::make_unique<TTestItemMapSourceColumnOptions>();
    }
    std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
        return std::make_unique<TTestItemMapDestColumnOptions>();
    }
    std::unique_ptr<TLobConvertOptions> NewLobUnloadOptions() override {
        return std::make_unique<TLobConvertOptions>();
    }
};

// The convert type options of a convert type, with the destination type given apart.
inline std::unique_ptr<TConvertTypeOptions> Types(const std::string& convertType,
                                                  const std::string& destType = "") {
    auto options = TConvertTypeOptions::CreateFromConvertType(convertType);
    // An empty destType keeps what the convert type itself implies.
    // Types("TableSetToSelectFileSet", "TxtSet") replaces it with TxtSet, for which the registered
    // Txt parts can serve.
    if (!destType.empty()) options->DestType = destType;
    return options;
}

// A CSV file of the ID,NAME columns with the given number of rows.
inline std::string WriteCsv(const std::string& path, int rows) {
    // Binary mode keeps the line ends as written; in text mode Windows would turn "\r\n" into
    // "\r\r\n".
    std::ofstream out(path, std::ios::binary);
    out << "ID,NAME\r\n";
    // With rows = 2 this adds "1,n1" and "2,n2"; with 0 the file holds the header alone.
    for (int r = 1; r <= rows; ++r) out << r << ",n" << r << "\r\n";
    // The stream is flushed and closed on return, so the file is complete when the caller gets its
    // path.
    return path;
}

}  // namespace qm::test
