/*
 * Tests how TFolderChoiceOptions reads its session keys, finds and names the files of a folder,
 * and moves the files that were converted. Three tests work on the options object over the small
 * tree that TTree builds. The last one goes through the whole program: it writes a session file,
 * loads three CSV files into a Sqlite table with RunQuillmoor, and judges the result by the exit
 * code and by where the files ended up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>
#include <string>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"
#include "formats/UFolderChoiceOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UMyIniFile.h"

using namespace qm;

namespace {

using TNames = std::vector<std::string>;

// Two files of different extensions at the top and one a level down, so that both the mask and the
// recursion change the result. Each holds "1", which tells it from a file already in a target
// folder.
struct TTree {
    // Must stay declared before root, whose initializer calls it.
    TTempDir dir;
    std::string root = dir.Path("in");
    TTree() {
        std::filesystem::create_directories(root + "/sub");
        dir.Write("in/a.csv", "1");
        dir.Write("in/b.txt", "1");
        dir.Write("in/sub/c.csv", "1");
    }
    // Writes the same s.ldr each time, so a session has to be loaded before the next one is made.
    std::string Session(const std::string& keys) const { return dir.Write("s.ldr", "[Src]\r\n" + keys); }
};

}  // namespace

TEST(FolderChoiceOptions, LoadsScansAndNamesItems) {
    TTree t;
    // The filter is the value expected after loading: Ext=csv becomes "*.csv", while Ext=all or no
    // key at all becomes "*.*". The items are relative to the folder and in the expected order.
    struct Case {
        const char* name;
        std::string keys;
        std::string filter;
        TNames items;
    } cases[] = {
        {"older Ext", "DataFolder=" + t.root + "\r\nExt=csv\r\n", "*.csv", {"a.csv"}},
        {"Ext all", "DataFolder=" + t.root + "\r\nExt=all\r\n", "*.*", {"a.csv", "b.txt"}},
        {"no filter at all", "DataFolder=" + t.root + "\r\n", "*.*", {"a.csv", "b.txt"}},
        {"Filter wins over Ext",
         "DataFolder=" + t.root + "\r\nFilter=*.txt\r\nExt=csv\r\n",
         "*.txt",
         {"b.txt"}},
        {"recursive, folder with a final slash",
         "DataFolder=" + t.root + "/\r\nFilter=*.csv\r\nRecursive=1\r\n",
         "*.csv",
         {"a.csv", "sub/c.csv"}},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no key of an earlier session can linger.
        TFolderChoiceOptions options;
        options.LoadFromFile(t.Session(c.keys), "Src");
        EXPECT_EQ(options.Filter, c.filter) << c.name;
        EXPECT_EQ(options.GetItems().Items(), c.items) << c.name;
        EXPECT_EQ(options.GetItemCount(), c.items.size()) << c.name;
        EXPECT_EQ(options.GetFirstItem(), options.ToFullName(c.items[0])) << c.name;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(options.IndexOfItem(c.items[i]), static_cast<std::ptrdiff_t>(i)) << c.name;
    }

    TFolderChoiceOptions options;
    options.DataFolder = t.root;
    // A leading slash alone does not make a name a full path: it is joined to the folder with a
    // single slash. A name already under the folder comes back unchanged.
    EXPECT_EQ(options.ToFullName("/sub/c.csv"), t.root + "/sub/c.csv");
    EXPECT_EQ(options.ToFullName(t.root + "/a.csv"), t.root + "/a.csv");
    EXPECT_EQ(options.ToRelativeName(t.root + "/sub/c.csv"), "sub/c.csv");
    // A path outside the folder can't be made relative and stays as it is.
    EXPECT_EQ(options.ToRelativeName("/elsewhere/x.csv"), "/elsewhere/x.csv");
    EXPECT_EQ(options.ItemToDestName(t.root + "/sub/c.csv"), "sub/c");
    // Only the last extension goes, so "x.y.csv" gives "x.y" and not "x".
    EXPECT_EQ(options.ItemToDestName("/x.y.csv"), "x.y");
    EXPECT_EQ(options.GetSetName(), t.root);
    // The folder has an a.csv, yet the name in another letter case is expected not to be found.
    EXPECT_EQ(options.IndexOfItem("A.csv"), -1);
}

TEST(FolderChoiceOptions, SavesComparesAndConfiguresItems) {
    TTree t;
    TFolderChoiceOptions saved;
    saved.DataFolder = t.root;
    saved.Filter = "*.csv";
    saved.Recursive = true;
    saved.MoveFiles = true;
    saved.MoveToFolder = t.dir.Path("done");
    const std::string file = t.dir.Path("s.ldr");
    saved.SaveToFile(file, "Src");
    const TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Src", "Recursive", ""), "1");
    EXPECT_EQ(ini.ReadString("Src", "MoveFiles", ""), "1");
    TFolderChoiceOptions loaded;
    loaded.LoadFromFile(file, "Src");
    EXPECT_TRUE(loaded.SameAs(saved));
    EXPECT_EQ(loaded.MoveToFolder, saved.MoveToFolder);
    // SameAs passes over MoveFiles but not over Recursive, as the next change shows.
    loaded.MoveFiles = false;
    EXPECT_TRUE(loaded.SameAs(saved));
    loaded.Recursive = false;
    EXPECT_FALSE(loaded.SameAs(saved));

    TTxtSourceOptions item;
    item.SetType = "SetTypeNTo1";
    loaded.AddFileNameColumn = true;
    // Index 1 is expected to be sub/c.csv although Recursive is off by now, so this relies on an
    // item list taken while it was still on.
    loaded.ConfigureChildOptions(item, 1);
    EXPECT_EQ(item.GetSourceFile(), t.root + "/sub/c.csv");
    // The full path has to reach both the item and its parse options.
    EXPECT_EQ(item.ParseOptions->FileName, t.root + "/sub/c.csv");
    EXPECT_TRUE(item.AddFileNameColumn);
}

TEST(FolderChoiceOptions, MovesOnlyTheGivenFilesAndNeverReplaces) {
    TTree t;
    const std::string done = t.dir.Path("done");
    std::filesystem::create_directories(done);
    // A file of the same name but other text waits in the target, so a replacement would show in
    // its content.
    t.dir.Write("done/b.txt", "older");
    TMemoryLogAppender log;
    // The global log is given a pointer to a local object, so RemoveAppender must run before the
    // test ends. The checks in between are EXPECT ones, which do not leave the function early.
    TLog::Global().AddAppender(&log);

    TFolderChoiceOptions options;
    options.DataFolder = t.root;
    options.MoveToFolder = done;
    // Full paths, and without sub/c.csv, which therefore has to stay even when moving is on.
    const TStringList succeeded{t.root + "/a.csv", t.root + "/b.txt"};
    options.AfterConvertItems(succeeded);  // moving is off
    EXPECT_TRUE(std::filesystem::exists(t.root + "/a.csv"));

    options.MoveFiles = true;
    options.AfterConvertItems(succeeded);
    EXPECT_FALSE(std::filesystem::exists(t.root + "/a.csv"));
    EXPECT_EQ(TTempDir::Read(done + "/a.csv"), "1");
    // The file already there is kept, and so is the one that could not move.
    EXPECT_EQ(TTempDir::Read(done + "/b.txt"), "older");
    EXPECT_TRUE(std::filesystem::exists(t.root + "/b.txt"));
    EXPECT_TRUE(std::filesystem::exists(t.root + "/sub/c.csv"));

    // A missing target folder: warned, nothing raised.
    options.MoveToFolder = t.dir.Path("missing");
    options.AfterConvertItems(TStringList{t.root + "/sub/c.csv"});
    EXPECT_TRUE(std::filesystem::exists(t.root + "/sub/c.csv"));
    TLog::Global().RemoveAppender(&log);

    const std::string text = log.GetText();
    // A move is logged at debug level and a failed one as a warning, each with both full paths.
    EXPECT_NE(text.find("[debug]\tMove file " + t.root + "/a.csv to " + done + "/a.csv"), std::string::npos);
    EXPECT_NE(text.find("[warn]\tCan not move file " + t.root + "/b.txt to " + done + "/b.txt"),
              std::string::npos);
    EXPECT_NE(text.find("[warn]\tCan not move file " + t.root + "/sub/c.csv"), std::string::npos);
}

TEST(FolderChoiceOptions, ARunMovesOnlyTheFilesThatLoadedWhole) {
    TTempDir dir;
    const std::string in = dir.Path("in"), done = dir.Path("done"), database = dir.Path("t.db");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(done);
    dir.Write("in/a.csv", "ID,NAME\r\n1,a\r\n2,b\r\n");
    dir.Write("in/b.csv", "ID,NAME\r\n3,c\r\nx,d\r\n");  // one row the table refuses
    // Comes after the file with the bad row, so its move shows that the run went on past the
    // failure.
    dir.Write("in/c.csv", "ID,NAME\r\n5,e\r\n");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table EMP (ID integer, NAME varchar(10))", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the run, which opens the database by itself from the session's path.
    sqlite3_close(db);
    const std::string session =
        dir.Write("files.ldm",
                  "[Load]\r\nConvertType=TxtSetToTable\r\nSourceType=CsvSet\r\nDestType=Table\r\n"
                  "DataFolder=" +
                      in + "\r\nFilter=*.csv\r\nMoveFiles=1\r\nMoveToFolder=" + done +
                      "\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\nDestTable=EMP\r\n"
                      "LoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                      database + "\r\n");
    const std::string log = dir.Path("run.log");

    // The partly loaded file makes the run a partial success.
    EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}), 1) << TTempDir::Read(log);

    EXPECT_TRUE(std::filesystem::exists(done + "/a.csv"));
    EXPECT_TRUE(std::filesystem::exists(done + "/c.csv"));
    // One row of b.csv is good, but a single refused row is enough to keep the file in its place.
    EXPECT_FALSE(std::filesystem::exists(done + "/b.csv"));
    EXPECT_TRUE(std::filesystem::exists(in + "/b.csv"));
    EXPECT_FALSE(std::filesystem::exists(in + "/a.csv"));
}
