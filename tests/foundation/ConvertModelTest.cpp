/*
 * Checks how conversion options, sessions and the run log go to files and come back. The option
 * tests derive source and destination types from a conversion name, read them from session files
 * and compare models. The session test drives TTestSession through saves and loads: the base class
 * does its part first, then the options are stored in the section named by Section. Files live in
 * a TTempDir, but the recent-file list goes to a settings store that the test has to tidy itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UConvertTypes.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UOutputer.h"
#include "foundation/UTaskSession.h"
#include "platform/registry/URegistry.h"

using namespace qm;

namespace {

// A session with one model, as the concrete sessions are built.
class TTestSession : public TTaskSession {
    QM_CLASS(TTestSession)
public:
    TTestSession() { Section = "Load"; }
    void SaveToFile(const std::string& fileName) override {
        // The base part comes first and the models then go into the same file; the backup test
        // relies on both halves being in place when this returns.
        TTaskSession::SaveToFile(fileName);
        SaveModels(fileName);
    }
    void LoadFromFile(const std::string& fileName) override {
        TTaskSession::LoadFromFile(fileName);
        Types.LoadFromFile(fileName, Section);
    }
    bool SameAs(const TTaskSession& other) override {
        // A cast to a reference throws std::bad_cast for another kind of session, so a mismatch
        // cannot pass for a plain difference.
        return Types.SameAs(dynamic_cast<const TTestSession&>(other).Types);
    }
    void SaveModels(const std::string& fileName) override { Types.SaveToFile(fileName, Section); }
    bool IsBlank() override { return Types.ConvertType.empty(); }
    std::unique_ptr<TTaskSession> NewEmptyCopy() override { return std::make_unique<TTestSession>(); }
    // GetDisplayName shows this text as long as the session has no file name; after a save it
    // shows the file name.
    std::string Describe() override { return "From : x\r\nTo : y"; }

    TConvertTypeOptions Types;
};

class TNullOutputer : public TOutputer {
public:
    // Ignores the status object, which leaves the log file as the one thing the test can observe.
    void Attach(TConvertStatus*) override {}
};

}  // namespace

TEST(ConvertTypeOptions, ShapesFromTheName) {
    struct Case {
        const char* convertType;
        const char* source;
        const char* dest;
        bool oneToOne, nToOne, nToN;
    } cases[] = {
        {"TableSetToSelectFileSet", "TableSet", "SelectFileSet", false, false, true},
        {"TxtSetToTable", "TxtSet", "Table", false, true, false},
        {"QueryToSelectFile", "Query", "SelectFile", true, false, false},
        {"TableToSelectFileSet", "Table", "SelectFileSet", false, false, false},  // none of the three
        {"Nothing", "", "", true, false, false},
    };
    // The shape follows from which side ends in "Set": both give N to N, the source alone N to 1,
    // neither 1 to 1. "TableToSelectFileSet" has it on the destination alone and fits none. A name
    // that does not split leaves both types empty, which counts as 1 to 1.
    for (const auto& c : cases) {
        const auto options = TConvertTypeOptions::CreateFromConvertType(c.convertType);
        EXPECT_EQ(options->SourceType, c.source) << c.convertType;
        EXPECT_EQ(options->DestType, c.dest) << c.convertType;
        EXPECT_EQ(options->Is1To1(), c.oneToOne) << c.convertType;
        EXPECT_EQ(options->IsNTo1(), c.nToOne) << c.convertType;
        EXPECT_EQ(options->IsNToN(), c.nToN) << c.convertType;
    }
    // SourceType and DestType are left unset here, yet the text of the copy lists Csv and Table,
    // taken from the conversion name.
    TConvertTypeOptions partial;
    partial.ConvertType = "CsvToTable";
    partial.SourceStoreType = "Url";
    const auto copy = partial.Clone();
    EXPECT_EQ(copy->GetText(),
              "ConvertType: CsvToTable, SourceType: Csv, DestType: Table, SourceStoreType: Url");
    EXPECT_EQ(partial.Describe(), "DataConvertModel class TConvertTypeOptions");

    // A name without the suffix gives an empty text, not the name itself, so a caller cannot use
    // the result unchecked. The suffix is matched with case: "Tableset" is no set.
    EXPECT_EQ(UConvertTypes::StripSetSuffix("Table"), "");
    EXPECT_EQ(UConvertTypes::StripSetSuffix("TxtSet"), "Txt");
    EXPECT_FALSE(UConvertTypes::IsSetType("Tableset"));
    EXPECT_EQ(UConvertTypes::GetSetItemsWord("TableSet"), "tables");
    EXPECT_EQ(UConvertTypes::GetSetItemsWord("MongoCollectionSet"), "collections");
    EXPECT_EQ(UConvertTypes::GetSetItemsWord("TxtSet"), "files");
}

TEST(ConvertTypeOptions, SessionFiles) {
    TTempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* section;
        const char* convertType;  // null: no options
    } cases[] = {
        {"load before unload",
         "[Unload]\r\nDestType=Txt\r\n[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\n"
         "DestType=Table\r\n",
         "Load", "CsvToTable"},
        {"header in any case", "[EXPORT]\r\nSourceType=Table\r\nDestType=Xml\r\n", "Export", ""},
        {"a source type is needed", "[Convert]\r\nDestType=Table\r\n", "Convert", nullptr},
        {"no section", "[Other]\r\nSourceType=a\r\nDestType=b\r\n", "", nullptr},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("s.ldr", c.text);
        // The result is the known spelling of the section, not the one in the file: "[EXPORT]"
        // comes back as "Export". It is empty when no section qualifies.
        EXPECT_EQ(TConvertTypeOptions::FindSessionSection(file), c.section) << c.name;
        const auto options = TConvertTypeOptions::CreateFromSessionFile(file);
        // Has to stop the test on a mismatch: options for a case that expects none would lead to
        // comparing a string with a null pointer below.
        ASSERT_EQ(options != nullptr, c.convertType != nullptr) << c.name;
        if (options) {
            EXPECT_EQ(options->ConvertType, c.convertType) << c.name;
        }
    }
    EXPECT_THROW(TConvertTypeOptions::FindSessionSection(dir.Path("missing.ldr")), EFOpenError);

    struct Legacy {
        const char* unload;
        const char* destType;
    } legacy[] = {
        {"DestType=SelectFile\r\nFileType=csv\r\n", "Txt"},
        {"FileType=CSV\r\n", "Txt"},
        {"DestType=SelectFile\r\nFileType=Xml\r\n", "Xml"},
        {"DestType=Excel\r\nFileType=csv\r\n", "Excel"},
        {"DestType=SelectFileSet\r\nFileType=csv\r\n", "Txt"},
    };
    // FileType csv, in either case, turns SelectFile, SelectFileSet or a missing DestType into
    // Txt. A destination that already names a format, as Excel does, wins over FileType.
    for (const auto& l : legacy) {
        const std::string file = dir.Write("u.uld", std::string("[Unload]\r\n") + l.unload);
        EXPECT_EQ(TConvertTypeOptions::ReadLegacyDestType(file), l.destType) << l.unload;
    }
}

TEST(ConvertModels, SaveLoadAndCompare) {
    TTempDir dir;
    // Keep is a key the model does not know; it is read back further down to show that saving
    // merges into the section instead of replacing it.
    const std::string file = dir.Write("m.ini", "[Load]\r\nKeep=1\r\n");
    const auto types = TConvertTypeOptions::CreateFromConvertType("ExcelToTable");
    types->SaveToFile(file, "Load");
    TConvertTypeOptions loaded;
    // The section was saved as "Load", so this also shows that section names are found without
    // regard to case.
    loaded.LoadFromFile(file, "load");
    EXPECT_TRUE(loaded.SameAs(*types));
    loaded.DestType = "table";
    EXPECT_FALSE(loaded.SameAs(*types));  // texts compare with case
    EXPECT_EQ(TMyIniFile(file).ReadString("Load", "Keep", ""), "1");

    TLobConvertOptions lob;
    EXPECT_TRUE(lob.ExportClob);
    EXPECT_FALSE(lob.ExportBlob);
    lob.ExportBlob = true;
    lob.SaveToFile(file, "Unload");
    EXPECT_EQ(TTempDir::Read(file).find("[Unload]\r\nExportBlob=1\r\nExportClob=1\r\n") != std::string::npos,
              true);
    // ExportClob starts out true, so reading false afterwards proves that loading overwrites the
    // default when the key is absent.
    TLobConvertOptions missing;
    missing.LoadFromFile(file, "Load");  // no keys there: both false
    EXPECT_FALSE(missing.ExportClob);
    missing.Assign(lob);
    EXPECT_TRUE(missing.SameAs(lob));
    // Comparing models of unrelated classes throws instead of returning false; the message names
    // the wanted class and the real one.
    try {
        missing.SameAs(*types);
        ADD_FAILURE() << "an unrelated model must not compare";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Cast Error: TDataConvertModel to TLobConvertOptions, Real type: TConvertTypeOptions");
    }
}

TEST(TaskSession, BackupModifiedAndRecentList) {
    TTempDir dir;
    const std::string file = dir.Path("task.ldr");
    // A list of its own: the settings store outlives the test.
    const std::string list =
        "TestList" + std::filesystem::path(dir.Path("")).parent_path().filename().string();
    TTestSession session;
    session.ApplyFileSetting({list, "Load File(*.ldr)|*.ldr", "ldr", "Load"});
    EXPECT_EQ(session.MruList->SubKey, "Software\\Brennick\\Quillmoor\\" + list);
    // A session that has never been saved or loaded counts as modified.
    EXPECT_TRUE(session.IsModified());
    EXPECT_EQ(session.GetDisplayName(), "From : x\r\nTo : y");

    session.Types.ConvertType = "CsvToTable";
    session.SaveToFile(file);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
    const std::string first = TTempDir::Read(file);
    session.Types.ConvertType = "TxtToTable";
    // The second save finds a file in place and moves its old content to .bak, which is why the
    // first save left none.
    session.SaveToFile(file);
    EXPECT_EQ(TTempDir::Read(file + ".bak"), first);
    EXPECT_EQ(session.GetDisplayName(), file);

    TTestSession loaded;
    loaded.ApplyFileSetting({list, "", "ldr", "Load"});
    loaded.LoadFromFile(file);
    EXPECT_FALSE(loaded.IsModified());
    loaded.Types.SourceType = "Csv";
    EXPECT_TRUE(loaded.IsModified());

    const std::string other = dir.Path("other.ldr");
    // Saving puts other.ldr at the head of the list. Loading task.ldr through the second session
    // then moves that entry back to the front without doubling it, and other.ldr shows up there
    // because both sessions use the same stored list.
    session.SaveToFile(other);
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.MruList->Items(), (std::vector<std::string>{file, other}));
    TRegistry().DeleteKey(session.MruList->SubKey);
}

TEST(Outputer, AppendsOneLinePerMessageToItsLog) {
    TTempDir dir;
    TNullOutputer outputer;
    // No log file is set yet, so this message must not turn up in the log: the size check below
    // has room for two lines.
    outputer.Output("nowhere");
    const std::string log = dir.Path("run.log");
    outputer.SetLogFile(log);
    outputer.Output("first");
    outputer.Output("second");
    const std::string text = TTempDir::Read(log);
    // Each line is a 25-character time stamp plus the message and CR LF. "first" makes 33,
    // "second" one more, so 67 in all. The test stops here on another size because the substr
    // calls below need that length.
    ASSERT_EQ(text.size(), 2 * std::string("[2024-01-01 00:00:00:000] first\r\n").size() + 1);
    EXPECT_EQ(text.substr(0, 1), "[");
    EXPECT_EQ(text.substr(25, 8), " first\r\n");
    EXPECT_TRUE(text.ends_with("] second\r\n"));
}
