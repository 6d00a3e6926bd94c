/*
 * Saves sessions to ini-style files, loads them back and compares the two, for several kinds of
 * convert type. TSessionFiles supplies a directory, a factory and Fill, which sets values in the
 * models so that a lost key shows up in SameAs. Further tests cover files with missing or older
 * keys and the text form of the destination columns. The rest are about the save itself: it keeps
 * keys it does not know, leaves the previous file as ".bak", and after a failure leaves the
 * session file as it was.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>

#include "SessionTestFactory.h"
#include "foundation/UMyIniFile.h"
#include "session/U1ItemDestSetOptions.h"
#include "session/U1ItemSourceSetOptions.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNToNItemMapOptions.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;
namespace fs = std::filesystem;

namespace {

struct TSessionFiles {
    TTempDir dir;
    std::unique_ptr<TTestSessionFactory> factory =
        TConvertSessionObjectFactory::Create<TTestSessionFactory>();

    // Takes ownership from the factory's pointer to the base class and hands it on as the derived
    // type. The cast is not checked at run time, so the file has to be a convert session.
    std::unique_ptr<TConvertSession> Load(const std::string& file) {
        std::unique_ptr<TTaskSession> session = factory->LoadSession(file);
        return std::unique_ptr<TConvertSession>(static_cast<TConvertSession*>(session.release()));
    }

    // Every model of the session gets values of its own.
    void Fill(TConvertSession& s) {
        fs::create_directories(dir.Path("in"));
        WriteCsv(dir.Path("in/a.csv"), 2);
        WriteCsv(dir.Path("in/b.csv"), 3);
        // Filled by what the object really is, not by the name of the convert type. Where neither
        // cast fits, the last branch casts to a reference and throws, so a new kind of session
        // cannot pass through here unfilled.
        TSourceOptions& item = *s.SourceSetOptions->ItemSourceOptions;
        item.AddColumn(1, "NAME");
        if (auto* txt = dynamic_cast<TTestTxtSourceOptions*>(&item)) {
            txt->SetSourceFile(dir.Path("in/a.csv"));
            txt->Delimiter = ",";
        } else {
            dynamic_cast<TTestTableSourceOptions&>(item).Table = "EMP";
        }
        if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(s.SourceSetOptions)) {
            if (auto* folder = dynamic_cast<TTestFolderChoiceOptions*>(set->SetChoice.get())) {
                folder->Folder = dir.Path("in");
                // Comes after the two CSV files are written and the folder is set, so that the
                // choice finds them.
                folder->Refresh();
            } else {
                dynamic_cast<TTestSchemaChoiceOptions&>(*set->SetChoice).Tables = {"EMP", "DEPT"};
            }
        }
        // Three kinds of destination are told apart: a folder for many files, one file, or else a
        // table. The delimiters differ, "|" for the folder and ";" for the file.
        if (auto* set = dynamic_cast<TNItemDestSetOptions*>(s.DestSetOptions)) {
            auto& folder = dynamic_cast<TFolderContainOptions&>(*set->Container);
            folder.FolderOptions->DestFolder = dir.Path("out");
            folder.FolderOptions->Encoding = "UTF-8";
            dynamic_cast<TTestTxtExportOptions&>(*folder.ExportOptions).Delimiter = "|";
        } else if (auto* file = dynamic_cast<TFileDestOptions*>(s.DestSetOptions->ItemDestOptions.get())) {
            file->FileOptions->DestFile = dir.Path("out.txt");
            file->FileOptions->Encoding = "UTF-8";
            dynamic_cast<TTestTxtExportOptions&>(*file->ExportOptions).Delimiter = ";";
            // The values are name, format, NULLIF text and a flag. One column has only a name and
            // the other a format and a NULLIF text, so both empty and filled parts go through the
            // file.
            file->AddItem({"ID", "", "", false});
            file->AddItem({"HIRED", "yyyy-mm-dd", "NULL", false});
        } else {
            dynamic_cast<TTestTableDestOptions&>(*s.DestSetOptions->ItemDestOptions).Table = "EMP";
        }
        if (auto* map = dynamic_cast<TNToNItemMapOptions*>(s.ItemMapOptions)) {
            // The same names as in the schema choice above, since the map has to fit the tables of
            // the source.
            map->SourceColumn->SetItems({"EMP", "DEPT"});
            map->SourceColumn->IncludeAllSourceItems = true;
        }
        s.RowsSelectOptions->LoadRowsType = "Part";
        s.RowsSelectOptions->LoadRows = 10;
        s.RowsSelectOptions->SkipRows = 2;
        s.MiscOptions->ErrorsToAllow = 5;
        s.MiscOptions->LogFile = dir.Path("run.log");
    }
};

}  // namespace

// Each round goes through the whole life of a file: first save, load, change, a foreign key added
// from outside, second save.
TEST(SessionFile, EveryKindSavesLoadsComparesAndKeepsForeignKeys) {
    struct TCase {
        const char* ext;
        const char* convertType;
        const char* destType;
        const char* section;
    };
    for (const TCase& c : {TCase{".ldr", "TxtToTable", "", "Load"},
                           {".ldm", "TxtSetToTable", "", "Load"},
                           {".xlf", "ExcelToTable", "", "Load"},
                           {".uld", "TableToSelectFile", "Txt", "Unload"},
                           {".ulq", "QueryToSelectFile", "Txt", "Unload"},
                           {".uls", "TableSetToSelectFile", "Txt", "Unload"},
                           {".ula", "TableSetToSelectFileSet", "TxtSet", "Unload"}}) {
        SCOPED_TRACE(c.ext);
        TSessionFiles t;
        const std::string file = t.dir.Path(std::string("s") + c.ext);
        auto saved = t.factory->NewSession(Types(c.convertType, c.destType));
        t.Fill(*saved);
        saved->SaveToFile(file);
        // There was no earlier file to keep, so the first save must not leave a backup.
        EXPECT_FALSE(fs::exists(file + ".bak"));
        EXPECT_EQ(TConvertTypeOptions::FindSessionSection(file), c.section);
        // Read as raw text because the next check is about the exact form: ConvertType is the
        // first key of its section, and lines end in CR LF.
        const std::string first = TTempDir::Read(file);
        EXPECT_NE(first.find(std::string("[") + c.section + "]\r\nConvertType=" + c.convertType + "\r\n"),
                  std::string::npos);

        auto loaded = t.Load(file);
        EXPECT_EQ(loaded->ConvertTypeOptions->ConvertType, c.convertType);
        // Compared from both sides, so that a difference only one of the two objects notices is
        // found too.
        EXPECT_TRUE(loaded->SameAs(*saved));
        EXPECT_TRUE(saved->SameAs(*loaded));
        // A freshly loaded session counts as unchanged. One changed value in one of its models is
        // enough to turn that round, as the next lines show.
        EXPECT_FALSE(loaded->IsModified());
        loaded->MiscOptions->ErrorsToAllow = 6;
        EXPECT_TRUE(loaded->IsModified());

        // A key that no model writes survives the next save; the previous file stays as ".bak".
        TMyIniFile(file).WriteString(c.section, "Comment", "kept");
        // Taken after the foreign key was written and before the save, because this is the state
        // the backup must hold byte for byte.
        const std::string beforeSecond = TTempDir::Read(file);
        loaded->SaveToFile(file);
        EXPECT_EQ(TTempDir::Read(file + ".bak"), beforeSecond);
        // The loaded session was read before this key was added and knows nothing of it. It can
        // survive only because saving starts from the file on disk and not from an empty one.
        EXPECT_EQ(TMyIniFile(file).ReadString(c.section, "Comment", ""), "kept");
        EXPECT_EQ(TMyIniFile(file).ReadString(c.section, "ErrorsToAllow", ""), "6");
        // The save works with a temporary file of this name, which must be gone once it has
        // succeeded.
        EXPECT_FALSE(fs::exists(file + ".saving"));
    }
}

TEST(SessionFile, ConvertTypeMissingFromFileComesFromExtension) {
    TSessionFiles t;
    const std::string csv = WriteCsv(t.dir.Path("a.csv"), 2);
    // Letter case of the extension does not matter for the look-up.
    for (const char* name : {"old.ldr", "OLD.LDR"}) {
        SCOPED_TRACE(name);
        // No ConvertType, SourceType or DestType key at all: the type comes from ".ldr", and the
        // source and destination types follow from it.
        const std::string file = t.dir.Write(name, "[Load]\r\nSourceFile=" + csv + "\r\nDestTable=EMP\r\n");
        // Unlike the look-up of the type, this check depends on letter case, so OLD.LDR loads but
        // is not recognised as a session file.
        EXPECT_EQ(t.factory->IsSessionFile(file), std::string(name) == "old.ldr");
        auto session = t.Load(file);
        EXPECT_EQ(session->ConvertTypeOptions->ConvertType, "TxtToTable");
        EXPECT_EQ(session->ConvertTypeOptions->SourceType, "Txt");
        EXPECT_EQ(session->ConvertTypeOptions->DestType, "Table");
        EXPECT_EQ(session->Section, "Load");
        auto& source = dynamic_cast<TTestTxtSourceOptions&>(*session->SourceSetOptions->ItemSourceOptions);
        EXPECT_EQ(source.SourceFile, csv);
        // Loading reads the keys only; the source is read when a page or the run refreshes it.
        EXPECT_TRUE(source.OriginColumnNames.Empty());
        // Only now is the CSV file opened and its header line taken as the column names.
        source.Refresh();
        EXPECT_EQ(source.OriginColumnNames, (TStringList{"ID", "NAME"}));
        EXPECT_EQ(dynamic_cast<TTestTableDestOptions&>(*session->DestSetOptions->ItemDestOptions).Table,
                  "EMP");
    }
}

TEST(SessionFile, ConvertTypeWithoutSettingUsesConvertSection) {
    TSessionFiles t;
    // Neither this extension nor the convert type has a setting, so the type can come only from
    // the key in the file.
    const std::string file = t.dir.Path("q.session");
    auto saved = t.factory->NewSession(Types("QueryToTable"));
    EXPECT_EQ(saved->Section, "");
    t.Fill(*saved);
    saved->SaveToFile(file);
    // The section was empty before the save. "Convert" is the name used when there is none, and
    // loading takes it over into the session.
    EXPECT_EQ(TConvertTypeOptions::FindSessionSection(file), "Convert");
    auto loaded = t.Load(file);
    EXPECT_EQ(loaded->Section, "Convert");
    EXPECT_TRUE(loaded->SameAs(*saved));
}

TEST(SessionFile, LegacyKeysOfOlderUnloadSessions) {
    TSessionFiles t;
    // DestType is left out here because the cases differ in it: the old SelectFile, the present
    // Txt, or no such key.
    const std::string head = "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\n";
    struct TCase {
        const char* keys;
        const char* destFile;
        const char* encoding;
    };
    // The new keys win over the old ones: DestFile over DataFile, and Encoding over UseUnicode. So
    // in the last case UTF-8 stands although UseUnicode is 1. Without Encoding, UseUnicode=1 gives
    // Unicode, and 0 or no key gives ANSI. The FileType csv becomes Txt in either letter case.
    for (const TCase& c :
         {TCase{"DestType=SelectFile\r\nFileType=csv\r\nDataFile=/x/out.csv\r\nUseUnicode=1\r\n",
                "/x/out.csv", "Unicode"},
          {"DestType=SelectFile\r\nFileType=CSV\r\nDataFile=/x/a.txt\r\nUseUnicode=0\r\n", "/x/a.txt",
           "ANSI"},
          {"DestType=Txt\r\nDestFile=/x/new.txt\r\nDataFile=/x/old.txt\r\n", "/x/new.txt", "ANSI"},
          {"FileType=csv\r\nDestFile=/x/b.txt\r\nEncoding=UTF-8\r\nUseUnicode=1\r\n", "/x/b.txt", "UTF-8"}}) {
        SCOPED_TRACE(c.keys);
        auto session = t.Load(t.dir.Write("old.uld", head + c.keys));
        EXPECT_EQ(session->DestSetOptions->ItemType, "Txt");
        auto& dest = dynamic_cast<TFileDestOptions&>(*session->DestSetOptions->ItemDestOptions);
        EXPECT_EQ(dest.DestType, "Txt");
        EXPECT_EQ(dest.GetDestFile(), c.destFile);
        EXPECT_EQ(dest.FileOptions->Encoding, c.encoding);
        // The export options keep a file name of their own, which must follow the destination
        // file, also when that came from the old key.
        EXPECT_EQ(dest.ExportOptions->FileName, c.destFile);
    }

    // A batch unload names its folder and encoding the old way too.
    auto set = t.Load(t.dir.Write(
        "old.ula",
        "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\nDestType=SelectFileSet\r\n"
        "FileType=csv\r\nSelectedItems=EMP\r\nDataFolder=/x/out\r\nUseUnicode=1\r\n"));
    auto& folder = dynamic_cast<TFolderContainOptions&>(
        *dynamic_cast<TNItemDestSetOptions&>(*set->DestSetOptions).Container);
    EXPECT_EQ(folder.ItemType, "Txt");
    EXPECT_EQ(folder.FolderOptions->DestFolder, "/x/out");
    EXPECT_EQ(folder.FolderOptions->Encoding, "Unicode");
    // One table is named in SelectedItems, so the session has one item without any look at a
    // database.
    EXPECT_EQ(set->GetItemCount(), 1u);
}

TEST(FileDestOptions, FieldsLoadAsWrittenAndBadItemsRaise) {
    TTempDir dir;
    struct TCase {
        const char* fields;
        std::vector<std::vector<std::string>> items;  // name, format, NULLIF
        const char* error;
    };
    // An entry has four parts divided by "#", and entries are divided by "|". The second part,
    // such as NUMBER or DATE, is read over. Blanks are cut from the entry as a whole before it is
    // split, so "  ID ##fmt#NULL  " keeps the blank in "ID ". "ID##yyyy-mm-dd" has only three
    // parts and raises, and one bad entry such as "B" is enough to refuse the list.
    for (const TCase& c :
         {TCase{"ID##yyyy-mm-dd#NULL", {{"ID", "yyyy-mm-dd", "NULL"}}, ""},
          {"ID#NUMBER##|HIRED#DATE#yyyy-mm-dd#", {{"ID", "", ""}, {"HIRED", "yyyy-mm-dd", ""}}, ""},
          {"  ID ##fmt#NULL  |  B###", {{"ID ", "fmt", "NULL"}, {"B", "", ""}}, ""},
          {"", {}, ""},
          {"ID##yyyy-mm-dd", {}, "TFileDestOptions.LoadFromFile, Parse Fields Error."},
          {"A###|B", {}, "TFileDestOptions.LoadFromFile, Parse Fields Error."}}) {
        SCOPED_TRACE(c.fields);
        const std::string file = dir.Write("f.uld", std::string("[Unload]\r\nFields=") + c.fields + "\r\n");
        TFileDestOptions dest("Txt", std::make_unique<TTestTxtExportOptions>());
        EXPECT_EQ(MessageOf([&] { dest.LoadFromFile(file, "Unload"); }),
                  c.error[0] ? c.error : "(no exception)");
        // After a parse error the contents of the object are not looked at; only the message
        // counts.
        if (c.error[0]) continue;
        // Ends the test on a wrong count, because the loop below uses the expected count as index
        // into the loaded items.
        ASSERT_EQ(dest.GetItemCount(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(dest.GetItemName(i), c.items[i][0]);
            EXPECT_EQ(dest.GetItemFormat(i), c.items[i][1]);
            EXPECT_EQ(dest.GetItemNullIf(i), c.items[i][2]);
        }
    }

    // What is saved loads back the same.
    const std::string file = dir.Path("r.uld");
    TFileDestOptions saved("Txt", std::make_unique<TTestTxtExportOptions>());
    saved.FileOptions->Encoding = "UTF-8";
    saved.AddItem({"ID", "yyyy-mm-dd", "NULL", false});
    saved.AddItem({"NAME", "", "", true});
    saved.SaveToFile(file, "Unload");
    // The part between name and format is written empty. The flag of NAME, which is true, leaves
    // no trace in this text, yet the loaded object still counts as the same.
    EXPECT_EQ(TMyIniFile(file).ReadString("Unload", "Fields", ""), "ID##yyyy-mm-dd#NULL|NAME###");
    TFileDestOptions loaded("Txt", std::make_unique<TTestTxtExportOptions>());
    loaded.LoadFromFile(file, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
}

TEST(FileDestOptions, SeparatorInAnItemRefusesTheSaveAndKeepsTheFile) {
    // One case for each text that goes into the Fields key: a "|" in the name, a "#" in the
    // format, a "#" in the NULLIF text. Written as they are, they would be split in the wrong
    // place on loading.
    for (const TDestItemInfo& bad :
         {TDestItemInfo{"A|B", "", "", false}, TDestItemInfo{"D", "yy#mm", "", false},
          TDestItemInfo{"E", "", "#N/A", false}}) {
        SCOPED_TRACE(bad.Name);
        TSessionFiles t;
        const std::string file = t.dir.Path("s.uld");
        auto session = t.factory->NewSession(Types("TableToSelectFile", "Txt"));
        t.Fill(*session);
        // A good save first, so that there is a file the refused save could damage.
        session->SaveToFile(file);
        const std::string before = TTempDir::Read(file);
        auto& dest = dynamic_cast<TFileDestOptions&>(*session->DestSetOptions->ItemDestOptions);
        dest.AddItem(bad);
        // A second, valid change in another model. It must not reach the file either, as the save
        // is refused as a whole.
        session->MiscOptions->ErrorsToAllow = 99;
        EXPECT_EQ(MessageOf([&] { session->SaveToFile(file); }),
                  "Can not save column \"" + bad.Name +
                      "\": its name, format and NULLIF text must not contain \"#\" or \"|\".");
        EXPECT_EQ(TTempDir::Read(file), before);
        EXPECT_FALSE(fs::exists(file + ".saving"));
    }
}

// A limit on the size of the files this process writes, for as long as it lives: a write past it
// fails as on a full disk (EFBIG, the signal ignored).
class TFileSizeLimit {
public:
    // The signal is ignored before the limit goes down. By default SIGXFSZ ends the process, so a
    // write in between would kill the test run instead of failing.
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old values so that only the soft limit changes. A process may raise its
        // soft limit again up to the hard one, and the destructor depends on that.
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Put back last, once the old limit is in force again; the other way round, a write past
        // the small limit would end the process.
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_ {};
    void (*oldSignal_)(int) = nullptr;
};

// A save whose write fails on the way leaves the session byte-equal, with no temporary file
// beside it, and says so; the next save that can write succeeds.
TEST(SessionFile, AFailedWriteLeavesTheSessionAsItWas) {
    TSessionFiles t;
    const std::string file = t.dir.Path("s.ldr");
    auto session = t.factory->NewSession(Types("TxtToTable", ""));
    t.Fill(*session);
    session->SaveToFile(file);
    const std::string before = TTempDir::Read(file);
    // The limit below is 64 bytes. The file must be larger, or the second save could fit and would
    // not fail.
    ASSERT_GT(before.size(), 64u);
    // Collects the names in the directory as a set, because directory_iterator gives them in no
    // fixed order.
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(t.dir.Path("")))
            found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> namesBefore = names();
    session->MiscOptions->ErrorsToAllow = 77;
    {
        // The inner block keeps the limit to this one save; the reads and the later save run with
        // the old limit again.
        const TFileSizeLimit full(64);
        EXPECT_FALSE(MessageOf([&] { session->SaveToFile(file); }).empty());
    }
    EXPECT_EQ(TTempDir::Read(file), before);
    std::set<std::string> namesAfter = names();
    // The backup may or may not exist after a failed save. Adding its name to both sets takes it
    // out of the comparison, while a leftover ".saving" file would still show.
    namesAfter.insert(fs::path(file + ".bak").filename().string());
    std::set<std::string> expected = namesBefore;
    expected.insert(fs::path(file + ".bak").filename().string());
    EXPECT_EQ(namesAfter, expected);
    // The same session object is saved again without being changed, so the failed save must not
    // have lost the pending value of 77.
    session->SaveToFile(file);
    EXPECT_EQ(TMyIniFile(file).ReadString("Load", "ErrorsToAllow", ""), "77");
}

TEST(SessionFile, SavingThroughALinkUpdatesTheFileItNames) {
    TSessionFiles t;
    // Holds just a key that the models do not write, so it can later be told whether this file was
    // updated or replaced by a new one.
    const std::string real = t.dir.Write("real.ldr", "[Load]\r\nComment=kept\r\n");
    const std::string link = t.dir.Path("s.ldr");
    fs::create_symlink(real, link);
    auto session = t.factory->NewSession(Types("TxtToTable"));
    t.Fill(*session);
    session->SaveToFile(link);
    // Putting a finished temporary file in place under the link's name would turn the link into an
    // ordinary file and leave real.ldr as it was. The save has to resolve the link first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TMyIniFile(real).ReadString("Load", "Comment", ""), "kept");
    EXPECT_EQ(TMyIniFile(real).ReadString("Load", "ConvertType", ""), "TxtToTable");
    // Loading goes through the link as well, so both directions are covered.
    EXPECT_TRUE(t.Load(link)->SameAs(*session));
}
