// The Excel destination's settings: session keys, the writer they configure, and the folder
// destination that points each table at a workbook of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "excel/component/UExcelDestClassInit.h"
#include "excel/component/UExcelExportOptions.h"
#include "excel/component/UExcelFolderContainOptions.h"
#include "session/UFileDestOptions.h"
#include "tests/excel/model/ModelTestUtil.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

// The export of another format.
class TOtherExportOptions : public TFileExportOptions {
    // A concrete class that does the least its base asks for, so the tests below can hand over
    // options that are not Excel's and see them refused.
    QM_CLASS(TOtherExportOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel&) override { return false; }
    void CopyFrom(const TFileExportOptions&) override {}
    void CreateWriter() override {}
    void ConfigureWriter() override {}
};

// Saves options and loads them back, then feeds hand-made files through the same loader to pin how
// the boolean is read and which defaults stand in for absent keys.
TEST(ExcelExportOptions, SessionKeys) {
    TTempDir dir;
    TExcelExportOptions saved;
    saved.SheetName = "Data";
    saved.SaveType = "Replace";
    saved.RecordLimit = 3;
    saved.ReplaceExistFile = true;
    const std::string file = dir.Path("s.uld");
    saved.SaveToFile(file, "Unload");
    // True is stored as -1, so the loader has to accept that text as well as the words; the table
    // of flags below starts with it.
    EXPECT_EQ(TMyIniFile(file).ReadString("Unload", "ReplaceExistFile", ""), "-1");
    TExcelExportOptions loaded;
    loaded.LoadFromFile(file, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
    saved.SaveType = "replace";  // texts compare as written
    EXPECT_FALSE(loaded.SameAs(saved));

    // Older or hand-written files.
    const std::pair<const char*, int> flags[] = {{"-1", 1}, {"0", 0}, {"True", 1}, {"False", 0},
                                                 {"true", 1}, {"1", 1}, {"", -1},  {"yes", -1}};
    // An expected value of -1 means the load must raise. Case does not matter ("True" and "true"
    // both load), but "yes" and an empty text are errors rather than false.
    for (const auto& [text, expected] : flags) {
        const std::string f = dir.Write("f.uld", std::string("[Unload]\r\nReplaceExistFile=") + text + "\r\n");
        TExcelExportOptions o;
        if (expected < 0) {
            EXPECT_EQ(test::What([&] { o.LoadFromFile(f, "Unload"); }),
                      "'" + std::string(text) + "' is not a valid boolean value");
            continue;
        }
        o.LoadFromFile(f, "Unload");
        EXPECT_EQ(o.ReplaceExistFile, expected == 1) << text;
        // The files in this loop hold the flag alone, so these two checks pin the defaults for
        // absent keys: a limit of 65536 and no sheet name.
        EXPECT_EQ(o.RecordLimit, 65536);
        EXPECT_EQ(o.SheetName, "");
    }
    // A key that is missing altogether differs from one with an empty text: the first gives false,
    // the second raises as in the loop above.
    TExcelExportOptions fresh;
    fresh.LoadFromFile(dir.Write("e.uld", "[Unload]\r\n"), "Unload");
    EXPECT_FALSE(fresh.ReplaceExistFile);

    TExcelExportOptions copy;
    copy.CopyFrom(loaded);
    EXPECT_TRUE(copy.SameAs(loaded));
    // Copying takes the base type, so a wrong kind of options is only found at run time; it must
    // raise and not pass silently.
    EXPECT_NE(test::What([&] { copy.CopyFrom(TOtherExportOptions()); }), "");
}

// The file destination prepares the writer: settings passed on, the existing file backed up,
// and a target the writer cannot produce refused before the backup.
TEST(ExcelExportOptions, ConfiguresTheWriterOfAFileDestination) {
    TTempDir dir;
    // The content is not a real workbook, so preparing the writer must get by without parsing the
    // file that is to be replaced.
    const std::string out = dir.Write("out.xls", "old");
    auto excel = std::make_unique<TExcelExportOptions>();
    excel->SheetName = std::string(35, 'D');
    excel->SaveType = "Replace";
    excel->RecordLimit = 3;
    excel->ReplaceExistFile = true;
    TFileDestOptions dest("Excel", std::move(excel));
    dest.FileOptions->DestFile = out;
    // The summary shows the sheet name as the user gave it, all 35 characters; only the writer's
    // copy is shortened.
    EXPECT_EQ(dest.SummaryText(), "File: " + out + " Sheet: " + std::string(35, 'D'));
    dest.AddItem({"ID", "", "", false});
    dest.PrepareDataWriter();
    auto* writer = dynamic_cast<TDirectExcelWriter*>(dest.DataWriter);
    ASSERT_NE(writer, nullptr);
    // 28 characters leave room for a suffix such as "_99" within the 31 a sheet name may have: 28
    // + 3 = 31.
    EXPECT_EQ(writer->BaseSheetName, std::string(28, 'D'));
    EXPECT_EQ(writer->RecordLimit, 3);
    EXPECT_EQ(writer->SaveType, "Replace");
    EXPECT_TRUE(writer->ReplaceFile);
    EXPECT_EQ(writer->GetFieldNames(), TStringList{"ID"});
    // The backup comes when the new workbook is put in place.
    EXPECT_EQ(writer->BackupName(), out + ".bak");
    EXPECT_FALSE(std::filesystem::exists(out + ".bak"));
    EXPECT_EQ(TTempDir::Read(out), "old");

    // The same destination is prepared a second time with a new target, so the check has to look
    // at the current file name. ReplaceExistFile is still on, which is why a backup could have
    // appeared.
    dest.FileOptions->DestFile = dir.Write("b.xlsb", "binary");
    EXPECT_EQ(test::What([&] { dest.PrepareDataWriter(); }),
              "Can not write Xlsb (binary) files, please try Xlsx (Excel 2007) format.");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("b.xlsb.bak")));
}

TEST(ExcelFolderContainOptions, SessionKeysAndItems) {
    TTempDir dir;
    // DataFolder is the older key for the folder. With no DestFolder in the section its value is
    // taken, and the missing RecordLimit becomes 65536.
    const std::string file = dir.Write("s.ula", "[Dest]\r\nDataFolder=/old/place\r\nFileType=Xls (Excel)\r\n");
    TExcelFolderContainOptions legacy;
    legacy.LoadFromFile(file, "Dest");
    EXPECT_EQ(legacy.DestFolder, "/old/place");
    EXPECT_EQ(legacy.RecordLimit, 65536);

    TExcelFolderContainOptions folder;
    folder.DestFolder = dir.Path("out");
    folder.FileType = "Xlsx (Excel 2007)";
    folder.RecordLimit = 1000;
    // Saved over the file that held the old key, so the reload also shows that the new folder wins
    // over /old/place.
    folder.SaveToFile(file, "Dest");
    TExcelFolderContainOptions loaded;
    loaded.LoadFromFile(file, "Dest");
    EXPECT_TRUE(loaded.SameAs(folder));
    EXPECT_EQ(loaded.GetDestDescription(), dir.Path("out"));

    TFileDestOptions item("Excel", std::make_unique<TExcelExportOptions>());
    // The first name of the pair makes the file name, with the slash turned into an underscore so
    // that it does not become a subfolder; the second becomes the sheet name.
    folder.ConfigureItem(item, {"SALES/2021", "SALES_TABLE"});
    EXPECT_EQ(item.GetDestFile(), dir.Path("out") + "/SALES_2021.xlsx");
    const auto& excel = static_cast<TExcelExportOptions&>(*item.ExportOptions);
    EXPECT_EQ(excel.SheetName, "SALES_TABLE");
    EXPECT_TRUE(excel.ReplaceExistFile);
    EXPECT_EQ(excel.SaveType, "Replace");
    EXPECT_EQ(excel.RecordLimit, 1000);

    folder.FileType = "Xls (Excel)";
    folder.ConfigureItem(item, {"EMP", "EMP"});
    EXPECT_EQ(item.GetDestFile(), dir.Path("out") + "/EMP.xls");
    // A file type that names no Excel format adds no extension, and the dot stays: "EMP.".
    folder.FileType = "Csv";
    folder.ConfigureItem(item, {"EMP", "EMP"});
    EXPECT_EQ(item.GetDestFile(), dir.Path("out") + "/EMP.");

    // The item carries options of another format. Configuring it must end in a cast error, since
    // there are no Excel settings to fill in.
    TFileDestOptions xml("Xml", std::make_unique<TOtherExportOptions>());
    EXPECT_NE(test::What([&] { folder.ConfigureItem(xml, {"EMP", "EMP"}); }).find("Cast Error"), std::string::npos);
}

TEST(ExcelDestClasses, MadeByName) {
    // Classes are created from a "unit.class" text, so registration has to come first; ClassName
    // then gives the class part alone.
    RegisterExcelDestClasses();
    EXPECT_STREQ(TRttiUtil::CreateAs<TFileExportOptions>("UExcelExportOptions.TExcelExportOptions")->ClassName(),
                 "TExcelExportOptions");
    EXPECT_STREQ(TRttiUtil::CreateAs<TDestSetContainOptions>("UExcelFolderContainOptions.TExcelFolderContainOptions")
                     ->ClassName(),
                 "TExcelFolderContainOptions");
}

}  // namespace
}  // namespace qm
