/*
 * Checks how the options of a table load travel between a session file, the options object and the
 * writer that receives the rows. The session tests write a small [Load] section, load or save it
 * and compare the result as text, without a database. The refresh test puts a SQLite database
 * behind the global target pointers, lets Refresh read table EMP into TableStruct, and then has
 * PrepareDataWriter choose between the table writer and the SQL file writer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../database/TestUtil.h"
#include "../foundation/TempDir.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UDBWriter.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UTableDestOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;

namespace {

const char* kSection = "Load";

std::string Session(const TTempDir& dir, const std::string& keys) {
    return dir.Write("s.ldr", "[Load]\r\n" + keys);
}

// The items as "name:format:nullif" lines.
std::string Items(const TDestOptions& dest) {
    // Both colons are written even for empty parts, so a bare column reads "ID::" and a format
    // cannot be mistaken for a null text.
    std::string out;
    for (std::size_t i = 0; i < dest.GetItemCount(); ++i)
        out += dest.GetItemName(i) + ":" + dest.GetItemFormat(i) + ":" + dest.GetItemNullIf(i) + "\n";
    return out;
}

// A SQLite database with table EMP as the application's target.
class TSqliteTarget {
public:
    // The globals are set last: if the login or the create statement throws, the destructor does
    // not run, and no pointer to a half-built target is left behind.
    TSqliteTarget() {
        TStringList params;
        params.Add("dbtype=Sqlite");
        params.Add("database=" + dir.Path("t.db"));
        Object.GetLogon().LoginByCmd(params);
        Object.GetSqlExecutor().Execute(
            "create table EMP (ID integer, NAME varchar(20), HIRED date, SAL numeric(8,2));");
        Convert.SetConnection(&Object.GetConnection());
        TargetDBObject = &Object;
        TargetConvertObjectFactory = &Convert;
    }
    ~TSqliteTarget() {
        TargetDBObject = nullptr;
        TargetConvertObjectFactory = nullptr;
    }

    // The kind's classes are known before the object is made.
    const bool registered = (RegisterDatabaseClasses(), true);
    // Members are destroyed in reverse order: Convert, which was given a pointer to Object's
    // connection, goes first, then Object, and the directory with the database file after them.
    TTempDir dir;
    TDBObjectFactory Object{"Sqlite"};
    TDBTransferObjectFactory Convert;
};

}  // namespace

TEST(TableDestOptions, SessionKeysCurrentAndLegacy) {
    TTempDir dir;
    struct Case {
        const char* keys;
        const char* schema;
        const char* table;
        const char* loadType;
        const char* saveTo;
        const char* items;
    };
    // A DestFields item is name#type#format#null text, with "|" between items, so
    // "HIRED#DATE#yyyy-mm-dd#" gives "HIRED:yyyy-mm-dd:"; Items() leaves the type out. The older
    // Fields entry here has three parts and no format: "ID,NUMBER,N/A" gives "ID::N/A".
    // SaveToSql=1 yields "SQL File" even where SaveTo names the table, and a missing LoadType
    // yields "Append".
    const Case cases[] = {
        {"DestSchema=S\r\nDestTable=T\r\nLoadType=2\r\nUpdateKey=ID\r\nSaveTo=Database Table\r\n"
         "DestFields=ID#NUMBER##|HIRED#DATE#yyyy-mm-dd#\r\n",
         "S", "T", "Update", "Database Table", "ID::\nHIRED:yyyy-mm-dd:\n"},
        // Only the keys of older sessions.
        {"Schema=S\r\nTable=T\r\nFields=ID,NUMBER,N/A\r\nSaveToSql=1\r\n", "S", "T", "Append", "SQL File",
         "ID::N/A\n"},
        {"SaveTo=Database Table\r\nSaveToSql=1\r\nLoadType=3\r\n", "", "", "Upsert", "SQL File", ""},
        {"DestFields=A#VARCHAR2#x#NULL|B*C\r\nFields=Z#Z#Z\r\n", "", "", "Append", "Database Table",
         "A:x:NULL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TTableDestOptions dest;
        // The load of this case throws, and MessageOf hands back the text, so the checks below
        // also run on the partly loaded options. The older Fields key does not step in for the
        // broken DestFields.
        if (std::string(c.keys).find("B*C") != std::string::npos) {
            // Items before the bad one stay.
            EXPECT_EQ(MessageOf([&] { dest.LoadFromFile(Session(dir, c.keys), kSection); }),
                      "TTableDestOptions.LoadFromFile, Parse Fields Error.");
        } else {
            dest.LoadFromFile(Session(dir, c.keys), kSection);
        }
        EXPECT_EQ(dest.GetSchema(), c.schema);
        // The schema can be read from two places, and loading has to fill both alike.
        EXPECT_EQ(dest.TableOptions->Schema, c.schema);
        EXPECT_EQ(dest.GetTable(), c.table);
        EXPECT_EQ(dest.GetLoadType(), c.loadType);
        EXPECT_EQ(dest.GetSaveTo(), c.saveTo);
        EXPECT_EQ(Items(dest), c.items);
    }
    // The separator is chosen by rank, "#" before "," before "*", not by position: in "A,B#C" the
    // comma comes first, yet "#" wins. A text with none of them gets "#".
    EXPECT_EQ(TTableDestOptions::DetectFieldSeparator("A,B#C"), '#');
    EXPECT_EQ(TTableDestOptions::DetectFieldSeparator("A*B,C"), ',');
    EXPECT_EQ(TTableDestOptions::DetectFieldSeparator("A*B*C"), '*');
    EXPECT_EQ(TTableDestOptions::DetectFieldSeparator("A"), '#');
}

TEST(TableDestOptions, SavesWhatLoadsBack) {
    TTempDir dir;
    const std::string file = dir.Path("s.ldr");
    struct Case {
        const char* loadType;
        const char* savedType;  // as the model holds it after the save
        const char* number;
        bool keepsKey;
    };
    const Case cases[] = {
        // No load type is Append, never one that empties the table.
        {"", "Append", "0", false},
        {"Replace", "Replace", "1", false},
        {"Update", "Update", "2", true},
        {"Upsert", "Upsert", "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadType);
        dir.Write("s.ldr", "");
        TTableDestOptions dest;
        dest.SchemaOptions->Schema = "S";
        dest.TableOptions->Table = "EMP";
        dest.TableOptions->LoadType = c.loadType;
        dest.TableOptions->UpdateKey = "ID";
        dest.TableOptions->SaveTo = "SQL File";
        dest.TableOptions->SqlFile = "out.sql";
        dest.TableOptions->SqlEncoding = "UTF-8";
        dest.AddItem({"ID", "", "", false});
        dest.AddItem({"HIRED", "yyyy-mm-dd", "N/A", false});
        // Saving also settles the load type in dest itself: "" becomes "Append". Without that, the
        // copy loaded below would differ from dest in more than the key.
        dest.SaveToFile(file, kSection);
        EXPECT_EQ(dest.GetLoadType(), c.savedType);
        const TMyIniFile ini(file);
        EXPECT_EQ(ini.ReadString(kSection, "LoadType", ""), c.number);
        EXPECT_EQ(ini.ValueExists(kSection, "UpdateKey"), c.keepsKey);
        // The database type part stays empty until the table was read.
        EXPECT_EQ(ini.ReadString(kSection, "DestFields", ""), "ID###|HIRED##yyyy-mm-dd#N/A");

        TTableDestOptions loaded;
        loaded.LoadFromFile(file, kSection);
        EXPECT_EQ(loaded.SameAs(dest), c.keepsKey);  // an unsaved key is lost
        // Putting the key back makes the two equal, which shows that nothing else was lost on the
        // way.
        loaded.TableOptions->UpdateKey = "ID";
        EXPECT_TRUE(loaded.SameAs(dest));
        loaded.TableOptions->SqlEncoding = "ANSI";
        EXPECT_FALSE(loaded.SameAs(dest));
    }

    // A text with a separator would load back as other items: refused, with the column named.
    dir.Write("s.ldr", "[Load]\r\nDestTable=OLD\r\n");
    TTableDestOptions bad;
    bad.TableOptions->Table = "EMP";
    // Written out, this item would be "HIRED##yyyy#mm#", which reads back as format "yyyy" with
    // null text "mm".
    bad.AddItem({"HIRED", "yyyy#mm", "", false});
    EXPECT_NE(MessageOf([&] { bad.SaveToFile(file, kSection); }).find("\"HIRED\""), std::string::npos);
    // The old table name is still in the file, so the refusal comes before DestTable is written.
    EXPECT_EQ(TMyIniFile(file).ReadString(kSection, "DestTable", ""), "OLD");
}

TEST(TableDestOptions, RefreshReadsTheTableAndChoosesTheWriter) {
    TSqliteTarget target;
    TTableDestOptions dest;
    EXPECT_EQ(dest.GetSchema(), "main");
    dest.TableOptions->Table = "EMP";
    dest.TableOptions->LoadType = "Update";
    dest.TableOptions->UpdateKey = "ID";

    // Without items every column of the table is written, in table order.
    dest.Refresh();
    EXPECT_EQ(dest.GetTableFieldNames(), (TStringList{"ID", "NAME", "HIRED", "SAL"}));
    EXPECT_EQ(dest.TableStruct->FieldNames, dest.GetTableFieldNames());
    EXPECT_EQ(dest.TableStruct->WriteMode, "Update");
    EXPECT_EQ(dest.TableStruct->UpdateKey, "ID");
    EXPECT_EQ(dest.GetFieldDBTypes().Values("SAL"), "numeric(8,2)");
    EXPECT_NE(dest.Describe().find("Dest All Field DB Type:\r\nID="), std::string::npos);

    // Default items: every column, a format only for date columns.
    dest.AddDefaultItems();
    EXPECT_EQ(Items(dest), "ID::\nNAME::\nHIRED:auto detect:\nSAL::\n");
    dest.ClearItems();
    // The items are given out of table order on purpose: the structure has to follow the items,
    // SAL before ID, and not the table.
    dest.AddItem({"SAL", "", "0", false});
    dest.AddItem({"ID", "", "", false});
    dest.Refresh();
    EXPECT_EQ(dest.TableStruct->FieldNames, (TStringList{"SAL", "ID"}));
    EXPECT_EQ(dest.TableStruct->NullIfValues.Values("SAL"), "0");

    dest.PrepareDataWriter();
    // DataWriter is a plain pointer to one of the two writers that dest holds. The table writer
    // works on dest's own TableStruct, not on a copy.
    EXPECT_EQ(dest.DataWriter, dest.DBWriter.get());
    EXPECT_EQ(dest.DBWriter->GetTableStruct(), dest.TableStruct.get());
    EXPECT_EQ(dest.SummaryText(),
              "DB: " + target.Object.GetLogon().GetConnectionText() + ", Table: main.EMP");
    EXPECT_EQ(dest.GetDestShortName(), "EMP");

    dest.TableOptions->SaveTo = "SQL File";
    dest.TableOptions->SqlFile = target.dir.Path("emp.sql");
    dest.PrepareDataWriter();
    EXPECT_EQ(dest.DataWriter, dest.SqlWriter.get());
    EXPECT_EQ(dest.SqlWriter->FileName, target.dir.Path("emp.sql"));
    EXPECT_EQ(dest.SummaryText(), target.dir.Path("emp.sql"));

    // "SQL File" without a file fails: the rows never go to the table instead.
    dest.TableOptions->SqlFile.clear();
    EXPECT_NE(MessageOf([&] { dest.PrepareDataWriter(); }).find("no SQL file"), std::string::npos);
    // The SQL writer chosen earlier must not stay selected after the failure, or a caller could go
    // on writing through it.
    EXPECT_EQ(dest.DataWriter, nullptr);

    // No load type reaches the writers as Append, which empties nothing.
    dest.TableOptions->LoadType.clear();
    dest.Refresh();
    EXPECT_EQ(dest.TableStruct->WriteMode, "Append");

    // Without a table name the structure stays empty.
    dest.TableOptions->Table = " ";
    // A blank name counts as no name. ShouldWriteData stays true even then, so it does not tell
    // whether a table was read.
    dest.Refresh();
    EXPECT_TRUE(dest.TableStruct->FieldNames.Empty());
    EXPECT_TRUE(dest.ShouldWriteData());
}
