#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../database/TestUtil.h"
#include "../foundation/TempDir.h"
#include "app/UQuillmoorSessionObjectFactory.h"
#include "database/UBlobUnloadOptions.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UJsonSourceOptions.h"
#include "formats/UTableDestOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "session/UFileDestOptions.h"

using namespace qm;

namespace {

std::unique_ptr<TQuillmoorSessionObjectFactory> Factory() {
    RegisterDatabaseClasses();
    return TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
}

}  // namespace

TEST(QuillmoorSessionObjectFactory, SessionKindsAndTheirSettings) {
    const auto f = Factory();
    for (const char* file : {"a.ldr", "/x/a.ldm", "a.xlf", "a.uld", "a.ulq", "a.uls", "a.ula"})
        EXPECT_TRUE(f->IsSessionFile(file)) << file;
    for (const char* file : {"a.LDR", "a.Ldm", "a.ini", "a", "ldr"})
        EXPECT_FALSE(f->IsSessionFile(file)) << file;
    // Opened as Excel-to-table, saved as ".ldr" like every file-to-table session.
    EXPECT_EQ(f->GetConvertTypeByExt(".xlf"), "ExcelToTable");
    EXPECT_EQ(f->GetSessionFileSetting("ExcelToTable").DefaultExt, "ldr");

    struct Case {
        const char* convertType;
        TSessionFileSetting setting;
    };
    const Case cases[] = {
        {"TxtToTable", {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"}},
        {"CsvToTable", {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"}},
        {"JsonToTable", {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"}},
        {"CsvSetToTable", {"FolderSessionList", "Load Files(*.ldm)|*.ldm", "ldm", "Load"}},
        {"XmlSetToTable", {"FolderSessionList", "Load Files(*.ldm)|*.ldm", "ldm", "Load"}},
        {"TableToSelectFile", {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld", "Unload"}},
        {"QueryToSelectFile", {"QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq", "Unload"}},
        {"TableSetToSelectFile",
         {"SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"}},
        {"TableSetToSelectFileSet", {"AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula", "Unload"}},
        {"TableToTable", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        const TSessionFileSetting s = f->GetSessionFileSetting(c.convertType);
        EXPECT_EQ(s.ListName + "|" + s.Filter + "|" + s.DefaultExt + "|" + s.Section,
                  c.setting.ListName + "|" + c.setting.Filter + "|" + c.setting.DefaultExt + "|" +
                      c.setting.Section)
            << c.convertType;
    }
}

TEST(QuillmoorSessionObjectFactory, PartClassesByTypeAndKind) {
    const auto f = Factory();
    struct Case {
        bool source;
        const char* type;
        const char* kind;
        const char* name;
    };
    const Case cases[] = {
        {true, "Txt", "SourceOptions", "TxtSourceOptions"},
        {true, "Csv", "SourceController", "TxtSourceController"},  // "Csv" takes what "Txt" has
        {true, "Json", "SourceUIPackage", "JsonSourceUIPackage"},
        {true, "Xml", "SourceSetChoiceOptions", "FolderChoiceOptions"},
        {true, "Table", "SourceUIPackage", "ShowDataSourceUIPackage"},
        {true, "Table", "SourceOptions", "TableSourceOptions"},
        {true, "Query_Origin", "SourceController", "QuerySourceController"},
        {true, "Table", "SourceSetChoiceController", "SchemaChoiceController"},
        {false, "Table", "DestOptions", "TableDestOptions"},
        {false, "Table", "DestController", "TableDestController"},
        {false, "Html", "DestOptions", "FileDestOptions"},
        {false, "Sql", "FileExportOptions", "SqlExportOptions"},
        {false, "Tsv", "FileExportUIPackage", "TxtExportUIPackage"},
        {false, "Excel", "DestSetContainOptions", "ExcelFolderContainOptions"},
        {false, "Json", "DestSetContainController", "FolderContainController"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.source ? f->GetSourceTypeClass(c.type, c.kind) : f->GetDestTypeClass(c.type, c.kind),
                  c.name)
            << c.type << " " << c.kind;

    // The built classes are made by name; the others say which class is missing.
    EXPECT_NE(dynamic_cast<TTxtSourceOptions*>(f->NewSourceOptions("Csv").get()), nullptr);
    EXPECT_NE(dynamic_cast<TJsonSourceOptions*>(f->NewSourceOptions("Json").get()), nullptr);
    EXPECT_NE(dynamic_cast<TTableDestOptions*>(f->NewDestOptions("Table").get()), nullptr);
    EXPECT_EQ(MessageOf([&] { f->NewSourceOptions("Excel"); }),
              "Can not find class type: UExcelSourceOptions.TExcelSourceOptions");
    for (const char* type : {"Xml", "Json", "Html"}) {
        const auto dest = f->NewDestOptions(type);
        const auto* file = dynamic_cast<TFileDestOptions*>(dest.get());
        ASSERT_NE(file, nullptr) << type;
        EXPECT_EQ(file->ExportOptions->ClassName(), "T" + std::string(type) + "ExportOptions");
    }
    EXPECT_EQ(MessageOf([&] { f->NewDestOptions("Excel"); }),
              "Can not find class type: UExcelExportOptions.TExcelExportOptions");
    EXPECT_EQ(MessageOf([&] { f->GetDestTypeClass("Mongo", "DestOptions"); }),
              "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: "
              "Mongo/DestOptions");
    EXPECT_EQ(
        MessageOf([&] { f->NewSession(TConvertTypeOptions::CreateFromConvertType("TxtToSelectFileSet")); }),
        "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: "
        "ConvertType: TxtToSelectFileSet, SourceType: Txt, DestType: SelectFileSet, SourceStoreType: ");
}

TEST(QuillmoorSessionObjectFactory, ItemMapAndLobParts) {
    const auto f = Factory();
    const std::pair<std::function<void()>, std::string> errors[] = {
        {[&] { f->NewItemMapSourceColumnOptions("TxtSet"); },
         "TQuillmoorSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: TxtSet"},
        {[&] { f->NewItemMapDestColumnOptions("TableSet"); },
         "TQuillmoorSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: TableSet"},
    };
    for (const auto& [call, message] : errors) EXPECT_EQ(MessageOf(call), message);
    EXPECT_STREQ(f->NewItemMapSourceColumnOptions("TableSet")->ClassName(),
                 "TTableItemMapSourceColumnOptions");
    EXPECT_STREQ(f->NewItemMapDestColumnOptions("TxtSet")->ClassName(), "TFileItemMapDestColumnOptions");

    const std::unique_ptr<TLobConvertOptions> lob = f->NewLobUnloadOptions();
    ASSERT_NE(dynamic_cast<TBlobUnloadOptions*>(lob.get()), nullptr);
    EXPECT_TRUE(lob->ExportClob);
    EXPECT_FALSE(lob->ExportBlob);
}

TEST(QuillmoorSessionObjectFactory, CsvToTableSessionLoadsWithTheProductParts) {
    const auto f = Factory();
    TTempDir dir;
    const std::string data = dir.Write("emp.csv", "ID,NAME\r\n1,a\r\n");
    // No convert type in the file: the extension gives it. (No table either: the
    // table is read when the session loads, and no database is here.)
    const std::string file = dir.Write("emp.ldr", "[Load]\r\nSourceFile=" + data +
                                                      "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\n"
                                                      "LoadType=1\r\n");
    const std::unique_ptr<TTaskSession> loaded = f->LoadSession(file);
    auto& session = dynamic_cast<TConvertSession&>(*loaded);
    EXPECT_EQ(session.ConvertTypeOptions->ConvertType, "TxtToTable");
    EXPECT_EQ(session.Section, "Load");
    EXPECT_EQ(dynamic_cast<TTxtSourceOptions&>(*session.SourceSetOptions->ItemSourceOptions).GetSourceFile(),
              data);
    EXPECT_EQ(dynamic_cast<TTableDestOptions&>(*session.DestSetOptions->ItemDestOptions).GetLoadType(),
              "Replace");
}
