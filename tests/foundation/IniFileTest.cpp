#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URunHolder.h"

using namespace qm;

TEST(IniFile, ReadsEveryEncoding) {
    const auto cases = EncodedFiles("[S]\r\nk=\xC3\xA9\xE2\x82\xAC\r\n", "[S]\nk=\xE9\x80\n");
    TTempDir dir;
    for (const auto& [name, bytes] : cases) {
        const TMyIniFile ini(dir.Write(name + ".ini", bytes));
        EXPECT_EQ(ini.ReadString("s", "K", "-"), "\xC3\xA9\xE2\x82\xAC") << name;
    }
}

TEST(IniFile, ProfileSemanticsOnRead) {
    TTempDir dir;
    const TMyIniFile ini(dir.Write("a.ini",
                                   "top=ignored\n"
                                   "[Load]\n"
                                   "  Key1 =  spaced value  \n"
                                   "dq=\"quoted  \"\n"
                                   "sq='single'\n"
                                   "mixed=\"a'\n"
                                   "inner=a\"b\"\n"
                                   "empty=\n"
                                   "key1=second\n"
                                   ";comment=x\n"
                                   "no equals sign\n"
                                   "[LOAD]\n"
                                   "other=from the second section\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"load", "KEY1", "spaced value"},  // names ignore case, blanks trimmed, first match wins
        {"Load", "dq", "quoted  "},        // one pair of quotes dropped
        {"Load", "sq", "single"},
        {"Load", "mixed", "\"a'"},
        {"Load", "inner", "a\"b\""},
        {"Load", "empty", ""},
        {"Load", ";comment", "<default>"},
        {"Load", "other", "<default>"},  // the first section of the name only
        {"", "top", "<default>"},
        {"Missing", "k", "<default>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.key;
}

TEST(IniFile, ValuesAreReadWhole) {
    TTempDir dir;
    const std::string value(300000, 'v');
    const TMyIniFile ini(dir.Write("long.ini", "[S]\r\nlong=" + value + "\r\n"));
    EXPECT_EQ(ini.ReadString("S", "long", ""), value);
}

TEST(IniFile, IntegersAndBooleans) {
    TTempDir dir;
    const TMyIniFile ini(dir.Write("n.ini",
                                   "[N]\nplain=12\nhex=0x1F\ndollar=$10\nneg=-5\nword=abc\nempty=\n"
                                   "huge=99999999999\nall=0xFFFFFFFF\nzero=0\ntwo=2\ntrue=True\n"));
    struct Case {
        const char* key;
        std::int32_t expected;
    } cases[] = {{"plain", 12}, {"hex", 31}, {"dollar", 16}, {"neg", -5},   {"word", 7},
                 {"empty", 7},  {"huge", 7}, {"all", -1},    {"missing", 7}};
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 7), c.expected) << c.key;
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_FALSE(ini.ReadBool("N", "true", false));  // not a number: the default
    EXPECT_TRUE(ini.ReadBool("N", "missing", true));
}

TEST(IniFile, WritingUpdatesInPlaceAndKeepsEverythingElse) {
    TTempDir dir;
    const std::string file = dir.Write("w.ini",
                                       "; settings\n"
                                       "[A]\n"
                                       "x=1\n"
                                       "y=2\n"
                                       "\n"
                                       "[B]\n"
                                       "z=3\n");
    TMyIniFile ini(file);
    ini.WriteString("a", "X", "one");
    ini.WriteString("A", "new", "n");
    ini.WriteInteger("C", "count", 5);
    ini.WriteBool("B", "flag", true);
    EXPECT_EQ(TTempDir::Read(file),
              "; settings\r\n"
              "[A]\r\n"
              "X=one\r\n"
              "y=2\r\n"
              "new=n\r\n"
              "\r\n"
              "[B]\r\n"
              "z=3\r\n"
              "flag=1\r\n"
              "[C]\r\n"
              "count=5\r\n");
    ini.DeleteKey("A", "y");
    ini.EraseSection("B");
    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "C"}));
    ini.ReadSection("A", list);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"X", "new"}));
    ini.ReadSectionValues("a", list);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"X=one", "new=n"}));
    EXPECT_TRUE(ini.SectionExists("c"));
    EXPECT_TRUE(ini.ValueExists("C", "COUNT"));
    EXPECT_FALSE(ini.ValueExists("A", "y"));
}

TEST(IniFile, LegacyFilesAreRewrittenInUtf8AndChangesOnDiskAreSeen) {
    TTempDir dir;
    const std::string file = dir.Write("l.ini", "[S]\r\nname=caf\xE9\r\n");
    TMyIniFile first(file);
    TMyIniFile second(file);
    EXPECT_EQ(first.ReadString("S", "name", ""), "caf\xC3\xA9");
    second.WriteString("S", "other", "v");
    EXPECT_EQ(TTempDir::Read(file), "[S]\r\nname=caf\xC3\xA9\r\nother=v\r\n");
    EXPECT_EQ(first.ReadString("S", "other", ""), "v");

    TMyIniFile secret(dir.Path("secret.ini"));
    secret.NewFileMode = 0600;
    secret.WriteString("S", "Password", "0A1B");
    struct stat st {};
    ASSERT_EQ(::stat(secret.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TMyIniFile nowhere(dir.Path("no/such/dir.ini"));
    EXPECT_THROW(nowhere.WriteString("S", "k", "v"), EInOutError);
}

// Outside a run every read sees the file as it is: a file rewritten in place at
// the same size within one timestamp tick keeps its stamp, and the content read
// must still be the new one.
TEST(IniFile, InPlaceRewriteOfTheSameSizeIsSeen) {
    TTempDir dir;
    const std::string file = dir.Write("s.ini", "[Load]\r\nTable=AAAA\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const auto rewriteInPlace = [&](const char* bytes, const timespec& mtime) {
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << bytes;  // same inode
        const timespec times[2] = {mtime, mtime};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    struct Case {
        const char* step;
        std::int64_t age;  // seconds between the last change and the first read
    } cases[] = {{"just written", 0}, {"written a minute ago", 60}};
    for (const auto& c : cases) {
        timespec mtime = before.st_mtim;
        mtime.tv_sec -= c.age;
        rewriteInPlace("[Load]\r\nTable=AAAA\r\n", mtime);
        const TMyIniFile first(file);
        EXPECT_EQ(first.ReadString("Load", "Table", ""), "AAAA") << c.step;
        EXPECT_EQ(TMyIniFile(file).ReadString("Load", "Table", ""), "AAAA") << c.step;
        // A fresh file keeps its very stamp; an old one gets the time of the rewrite.
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        rewriteInPlace("[Load]\r\nTable=BBBB\r\n", c.age == 0 ? mtime : now);
        EXPECT_EQ(TMyIniFile(file).ReadString("Load", "Table", ""), "BBBB") << c.step;
        EXPECT_EQ(first.ReadString("Load", "Table", ""), "BBBB") << c.step;
        EXPECT_EQ(TConvertTypeOptions::FindSessionSection(file), "Load") << c.step;
    }
}

// A run reads its session once, whatever the file's stamps say: every object of the run reads
// the one text, also after the file changed on disk, and what the run writes (key by key or
// under an update) is what its objects read next. Once the run ends, the file is read again.
TEST(IniFile, ARunReadsTheFileOnceAndSeesWhatItWrites) {
    TTempDir dir;
    const std::string file = dir.Write("run.ldr", "[Load]\r\nTable=AAAA\r\n");
    {
        TRunHolder run;
        const TMyIniFile first(file);
        EXPECT_EQ(first.ReadString("Load", "Table", ""), "AAAA");
        dir.Write("run.ldr", "[Load]\r\nTable=BBBB\r\n");
        EXPECT_EQ(TMyIniFile(file).ReadString("Load", "Table", ""), "AAAA");
        EXPECT_EQ(first.ReadString("Load", "Table", ""), "AAAA");
        TMyIniFile writer(file);
        writer.WriteString("Load", "Rows", "1");
        EXPECT_EQ(TTempDir::Read(file), "[Load]\r\nTable=AAAA\r\nRows=1\r\n");
        EXPECT_EQ(first.ReadString("Load", "Rows", ""), "1");
        {
            TMyIniFile::TUpdate update(file);
            writer.WriteString("Load", "Rows", "2");
            update.Commit();
        }
        EXPECT_EQ(first.ReadString("Load", "Rows", ""), "2");
        // A write that fails leaves the run's text as it was.
        TMyIniFile nowhere(dir.Path("no/such/dir.ini"));
        EXPECT_THROW(nowhere.WriteString("S", "k", "v"), EInOutError);
        EXPECT_EQ(nowhere.ReadString("S", "k", "none"), "none");
        EXPECT_EQ(run.Count(), 1u);
    }
    dir.Write("run.ldr", "[Load]\r\nTable=CCCC\r\n");
    EXPECT_EQ(TMyIniFile(file).ReadString("Load", "Table", ""), "CCCC");
}

// The option models of a session each write through an object of their own; under one update
// the file is written once, at Commit, with every key.
TEST(IniFile, AnUpdateWritesTheFileOnceAtCommit) {
    TTempDir dir;
    const std::string file = dir.Write("u.ini", "[Load]\r\nkept=1\r\n");
    {
        TMyIniFile::TUpdate update(file);
        TMyIniFile models(file);
        for (int i = 0; i < 10; ++i) models.WriteInteger("Load", "k" + std::to_string(i), i);
        TMyIniFile secret(file);
        secret.NewFileMode = 0600;
        secret.WriteString("TargetDB", "Password", "0A1B");
        secret.DeleteKey("Load", "k0");
        // Untouched on disk; every object of the process sees the changes.
        EXPECT_EQ(TTempDir::Read(file), "[Load]\r\nkept=1\r\n");
        EXPECT_EQ(TMyIniFile(file).ReadString("Load", "k9", ""), "9");
        EXPECT_FALSE(models.ValueExists("Load", "k0"));
        update.Commit();
    }
    EXPECT_EQ(TTempDir::Read(file), "[Load]\r\nkept=1\r\nk1=1\r\nk2=2\r\nk3=3\r\nk4=4\r\nk5=5\r\nk6=6\r\nk7=7\r\n"
                                    "k8=8\r\nk9=9\r\n[TargetDB]\r\nPassword=0A1B\r\n");
    // A file the update creates gets the strictest mode its writers asked for.
    const std::string created = dir.Path("new.ini");
    {
        TMyIniFile::TUpdate update(created);
        TMyIniFile(created).WriteString("Load", "k", "v");
        TMyIniFile secret(created);
        secret.NewFileMode = 0600;
        secret.WriteString("TargetDB", "Password", "0A1B");
        update.Commit();
    }
    struct stat after {};
    ASSERT_EQ(::stat(created.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);

    // Without Commit nothing is written, and no object keeps the dropped lines.
    TMyIniFile reader(file);
    {
        TMyIniFile::TUpdate update(file);
        reader.WriteString("Load", "kept", "2");
        EXPECT_EQ(reader.ReadString("Load", "kept", ""), "2");
    }
    EXPECT_EQ(reader.ReadString("Load", "kept", ""), "1");
    EXPECT_EQ(TMyIniFile(file).ReadString("Load", "kept", ""), "1");
}

TEST(IniFile, ZeroBytesOutsideUtf16MakeNoTextFile) {
    TTempDir dir;
    EXPECT_TRUE(TMyIniFile(dir.Write("t.ini", "[Load]\r\nk=v\r\n")).IsText());
    EXPECT_FALSE(TMyIniFile(dir.Write("b.ini", std::string("[Load]\r\nk=\0v\r\n", 13))).IsText());
    EXPECT_TRUE(TMyIniFile(dir.Write("u.ini", std::string("\xFF\xFE[\0L\0]\0", 8))).IsText());
}
