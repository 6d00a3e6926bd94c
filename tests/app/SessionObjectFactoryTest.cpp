#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../database/TestUtil.h"
#include "../foundation/TempDir.h"
#include "app/UQuillmoorSessionObjectFactory.h"
#include "database/UBlobUnloadOptions.h"
#include "database/UQuillmoorClassInit.h"
#include "excel/component/UExcelSourceOptions.h"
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

    // Each session file kind opens as a convert type that saves it again under its own extension,
    // in its own recent list; loads read section "Load", unloads "Unload".
    const std::vector<std::string> exts = {"ldr", "ldm", "uld", "ulq", "uls", "ula"};
    const auto settingOf = [&](const std::string& ext) {
        return f->GetSessionFileSetting(f->GetConvertTypeByExt("." + ext));
    };
    for (const std::string& ext : exts) {
        const TSessionFileSetting s = settingOf(ext);
        EXPECT_EQ(s.DefaultExt, ext);
        EXPECT_EQ(s.Section, ext[0] == 'l' ? "Load" : "Unload") << ext;
        EXPECT_NE(s.Filter.find("|*." + ext), std::string::npos) << ext;
        for (const std::string& other : exts) {
            if (other != ext) {
                EXPECT_NE(s.ListName, settingOf(other).ListName) << ext << " " << other;
            }
        }
    }
    // A file to a table, from any file type, is an ".ldr" session; a set of files an ".ldm" one.
    EXPECT_EQ(f->GetSessionFileSetting("JsonToTable").DefaultExt, "ldr");
    EXPECT_EQ(f->GetSessionFileSetting("XmlSetToTable").DefaultExt, "ldm");
    EXPECT_EQ(f->GetSessionFileSetting("TableToSelectFile").ListName, "TableSessions");
    // A convert type without a registered kind has no setting.
    const TSessionFileSetting none = f->GetSessionFileSetting("TableToTable");
    EXPECT_EQ(none.ListName + none.Filter + none.DefaultExt + none.Section, "");
}

TEST(QuillmoorSessionObjectFactory, PartClassesByTypeAndKind) {
    const auto f = Factory();
    // "Csv" and "Tsv" take every part that "Txt" has.
    for (const char* kind : {"SourceOptions", "SourceController", "SourceUIPackage"})
        for (const char* type : {"Csv", "Tsv"})
            EXPECT_EQ(f->GetSourceTypeClass(type, kind), f->GetSourceTypeClass("Txt", kind)) << type << kind;
    EXPECT_EQ(f->GetDestTypeClass("Tsv", "FileExportUIPackage"),
              f->GetDestTypeClass("Txt", "FileExportUIPackage"));
    // File destinations share one options class; their export options differ by type.
    EXPECT_EQ(f->GetDestTypeClass("Html", "DestOptions"), f->GetDestTypeClass("Json", "DestOptions"));
    EXPECT_NE(f->GetDestTypeClass("Html", "DestOptions"), f->GetDestTypeClass("Table", "DestOptions"));

    // The built classes are made by name; the others say which class is missing.
    EXPECT_NE(dynamic_cast<TTxtSourceOptions*>(f->NewSourceOptions("Csv").get()), nullptr);
    EXPECT_NE(dynamic_cast<TJsonSourceOptions*>(f->NewSourceOptions("Json").get()), nullptr);
    EXPECT_NE(dynamic_cast<TTableDestOptions*>(f->NewDestOptions("Table").get()), nullptr);
    EXPECT_NE(dynamic_cast<TExcelSourceOptions*>(f->NewSourceOptions("Excel").get()), nullptr);
    for (const char* type : {"Xml", "Json", "Html", "Excel"}) {
        const auto dest = f->NewDestOptions(type);
        const auto* file = dynamic_cast<TFileDestOptions*>(dest.get());
        ASSERT_NE(file, nullptr) << type;
        EXPECT_EQ(file->ExportOptions->ClassName(), "T" + std::string(type) + "ExportOptions");
    }
    EXPECT_STREQ(f->NewDestSetContainOptions("Excel")->ClassName(), "TExcelFolderContainOptions");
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
