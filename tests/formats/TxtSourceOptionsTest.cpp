/*
 * Checks the options that describe a delimited-text source: how they are loaded from a session
 * section and saved back, and what Refresh takes from the file. Settings live in ParseOptions and
 * are made before Refresh, which opens the file and fills OriginColumnNames and SampleRows. SameAs
 * compares two sets of options and so proves that a save and load, or an older spelling of the
 * keys, loses nothing. The refresh test controls file times by hand to tell a real reading from
 * values that were kept.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "../foundation/TempDir.h"
#include "database/UDataTypeUtil.h"
#include "formats/UFolderChoiceOptions.h"
#include "formats/UTxtReader.h"
#include "formats/UTxtSourceClassInit.h"
#include "formats/UTxtSourceOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;

namespace {

// Has to match the section header that Session writes, or the loads would find none of the keys.
const char* kSection = "Load";

// Returns the path of the written file. The keys bring their own line breaks, and an empty string
// gives a section without keys.
std::string Session(const TTempDir& dir, const std::string& name, const std::string& keys) {
    return dir.Write(name, std::string("[Load]\r\n") + keys);
}

}  // namespace

TEST(TxtSourceOptions, LegacyKeysLoadAsTheCurrentOnes) {
    TTempDir dir;
    const std::string data = dir.Write("data.tsv", "a\tb\tc\r\n1\t2\t3\r\n");
    const std::string legacy = Session(dir, "old.ldr",
                                       "DataFile=" + data +
                                           "\r\nEncodingName=UTF-8\r\nDelimiter=TAB\r\nQuotedBy='\r\n"
                                           "Header=-1\r\nMultiLine=-1\r\nColumnCount=3\r\n");
    const std::string current = Session(dir, "new.ldr",
                                        "SourceFile=" + data +
                                            "\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\n"
                                            "SourceDelimiter=TAB\r\nSourceQuotedBy='\r\nSourceHeader=-1\r\n"
                                            "SourceMultiLine=-1\r\nSourceColumnCount=3\r\n");
    // A current key that gives nothing falls back to the older one.
    const std::string mixed = Session(dir, "mixed.ldr",
                                      "SourceFile=" + data +
                                          "\r\nEncodingName=UTF-8\r\nSourceDelimiter=\r\nDelimiter=TAB\r\n"
                                          "SourceQuotedBy='\r\nSourceHeader=0\r\nHeader=-1\r\nMultiLine=1\r\n"
                                          "SourceColumnCount=0\r\nColumnCount=3\r\n");
    // In the mixed file an empty SourceDelimiter, a SourceHeader of 0 and a SourceColumnCount of 0
    // all count as giving nothing, so TAB, -1 and 3 come from the older keys. It also writes
    // MultiLine as 1, which must mean the same as -1, and leaves out the start row, which must
    // then be 1.
    TTxtSourceOptions a, b, c;
    a.LoadFromFile(legacy, kSection);
    b.LoadFromFile(current, kSection);
    c.LoadFromFile(mixed, kSection);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_TRUE(c.SameAs(b));
    // The comparisons above would also hold if all three were wrong in the same way, so the values
    // themselves are checked once.
    const TTxtParseOptions& p = *a.ParseOptions;
    EXPECT_EQ(p.FileName, data);
    EXPECT_EQ(p.EncodingName, "UTF-8");
    EXPECT_EQ(p.StartRow, 1);
    EXPECT_EQ(p.Delimiter, U'\t');
    EXPECT_EQ(p.QuoteChar, U'\'');
    EXPECT_TRUE(p.Header);
    EXPECT_TRUE(p.MultiLine);
    EXPECT_EQ(p.ColumnCount, 3);
    EXPECT_EQ(a.GetSourceFile(), data);
    // Taken from the file name without folder and extension: data.tsv gives "data".
    EXPECT_EQ(a.ItemName, "data");
    EXPECT_TRUE(a.HasColumnNames());

    // Defaults of an empty section.
    TTxtSourceOptions empty;
    empty.LoadFromFile(Session(dir, "empty.ldr", ""), kSection);
    EXPECT_EQ(empty.ParseOptions->EncodingName, "Auto Detect");
    EXPECT_EQ(empty.ParseOptions->StartRow, 1);
    // No delimiter is assumed when none is given: the value is 0, not a comma.
    EXPECT_EQ(empty.ParseOptions->Delimiter, 0u);
    EXPECT_FALSE(b.SameAs(empty));

    // A single differing field must be enough to make the options unequal.
    b.ParseOptions->ColumnCount = 4;
    EXPECT_FALSE(a.SameAs(b));
}

TEST(TxtSourceOptions, SavesNamesAndLoadsThemBack) {
    TTempDir dir;
    const std::string data = dir.Write("d.txt", "id name\r\n1 x\r\n");
    // Pairs the characters held in memory with the text expected in the file. Tab and space are
    // written as words, other delimiters as themselves, and a quote of 0, meaning no quoting, as
    // an empty value.
    struct Case {
        char32_t delimiter;
        char32_t quote;
        const char* delimiterKey;
        const char* quoteKey;
    } cases[] = {
        {U'\t', 0, "TAB", ""},
        {U' ', U'"', "WHITESPACE", "\""},
        {U';', U'\'', ";", "'"},
    };
    for (const auto& c : cases) {
        TTxtSourceOptions saved;
        saved.SetSourceFile(data);
        TTxtParseOptions& p = *saved.ParseOptions;
        p.EncodingName = "Auto Detect";
        // Differs from the default of 1, so the start row survives only if it is really saved and
        // loaded.
        p.StartRow = 2;
        p.Delimiter = c.delimiter;
        p.QuoteChar = c.quote;
        p.Header = true;
        // The same file is saved over in each round, so keys of the previous case must be
        // replaced.
        const std::string file = dir.Path("s.ldr");
        saved.SaveToFile(file, kSection);
        const TMyIniFile ini(file);
        // The fallback "?" tells a key that is absent from one that is present but empty, as
        // SourceQuotedBy is in the first case.
        EXPECT_EQ(ini.ReadString(kSection, "SourceDelimiter", "?"), c.delimiterKey);
        EXPECT_EQ(ini.ReadString(kSection, "SourceQuotedBy", "?"), c.quoteKey);
        // True is stored as -1 and false as 0; MultiLine is not set in this test and so shows the
        // second form.
        EXPECT_EQ(ini.ReadString(kSection, "SourceHeader", "?"), "-1");
        EXPECT_EQ(ini.ReadString(kSection, "SourceMultiLine", "?"), "0");
        EXPECT_EQ(ini.ReadString(kSection, "SourceFile", "?"), data);
        TTxtSourceOptions loaded;
        loaded.LoadFromFile(file, kSection);
        EXPECT_TRUE(loaded.SameAs(saved)) << c.delimiterKey;
    }
}

TEST(TxtSourceOptions, ALongFieldIsSampledByItsHead) {
    // A sample keeps the head of a long text and an ellipsis, cut between characters: the
    // pages show it, the guesses take it for long text and not for a number, and the text is
    // not held again for the whole run. Short values stay whole.
    TTempDir dir;
    const std::string digits(5000, '7');
    // The two-byte character begins at the last byte allowed, so a cut at exactly MaxSampleText
    // would split C3 from A9. The sample has to stop one byte earlier and leave the whole
    // character out.
    const std::string text = std::string(TSourceOptions::MaxSampleText - 1, 'a') + "\xC3\xA9" + "tail";
    const std::string data = dir.Write("long.csv", "id;digits;text\r\n1;" + digits + ";" + text + "\r\n2;42;" +
                                                       text.substr(0, 300) + "\r\n");
    TTxtSourceOptions options;
    options.SetSourceFile(data);
    TTxtParseOptions& p = *options.ParseOptions;
    p.Delimiter = U';';
    p.Header = true;
    options.Refresh();
    // Stops the test here if rows are missing, since both are indexed below.
    ASSERT_EQ(options.SampleRows.size(), 2u);
    // Three bytes that come on top of the limit: the sample of the digits is MaxSampleText + 3
    // bytes long.
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(options.SampleRows[0], (std::vector<std::string>{"1", digits.substr(0, TSourceOptions::MaxSampleText) +
                                                                        ellipsis,
                                                                text.substr(0, TSourceOptions::MaxSampleText - 1) +
                                                                    ellipsis}));
    EXPECT_EQ(options.SampleRows[1], (std::vector<std::string>{"2", "42", text.substr(0, 300)}));
    // The other row holds 42 and the long value is nothing but sevens, so only the ellipsis keeps
    // the column from looking numeric.
    EXPECT_FALSE(UDataTypeUtil::IsNumericColumn(options.SampleRows, 1));
    EXPECT_TRUE(UDataTypeUtil::IsLongTextColumn(options.SampleRows, 1));
    EXPECT_TRUE(UDataTypeUtil::IsLongTextColumn(options.SampleRows, 2));
}

TEST(TxtSourceOptions, ConfiguresAndReadsTheFile) {
    TTempDir dir;
    // The first line is skipped by the start row, and the semicolon inside the quotes must not
    // split "Anna; B".
    const std::string data = dir.Write("people.csv", "skip me\r\nid;name\r\n1;\"Anna; B\"\r\n2;Bo\r\n");
    TTxtSourceOptions options;
    options.SetSourceFile(data);
    TTxtParseOptions& p = *options.ParseOptions;
    p.StartRow = 2;
    p.Delimiter = U';';
    p.QuoteChar = U'"';
    p.Header = true;
    options.AddFileNameColumn = true;
    options.Refresh();
    // The added column comes last and is called FileName; each sample row carries the bare name of
    // the file there, not its path.
    EXPECT_EQ(options.OriginColumnNames.Items(), (std::vector<std::string>{"id", "name", "FileName"}));
    const TSampleRows expected = {{"1", "Anna; B", "people.csv"}, {"2", "Bo", "people.csv"}};
    EXPECT_EQ(options.SampleRows, expected);
    EXPECT_EQ(options.GetSourceDescription(), data);
    // An address, once set, is shown in place of the path.
    options.SourceUrl = "https://example.com/people.csv";
    EXPECT_EQ(options.GetSourceDescription(), "https://example.com/people.csv");

    // Inside a set the file comes from the set; the file choice stays out.
    TTxtSourceOptions item;
    // Set before SetSourceName, so that the name is taken as coming from a set: the path reaches
    // ParseOptions while FileChoice stays empty.
    item.SetType = "SetTypeNTo1";
    item.SetSourceName(data);
    EXPECT_EQ(item.GetSourceFile(), data);
    EXPECT_EQ(item.ParseOptions->FileName, data);
    EXPECT_EQ(item.FileChoice->FileName, "");
    EXPECT_EQ(item.GetSourceDescription(), data);
    EXPECT_EQ(item.ItemName, "people");

    // A missing file fails when the reader is configured.
    options.ParseOptions->FileName = dir.Path("gone.csv");
    // The names and samples of the earlier successful refresh must not hide the missing file.
    EXPECT_THROW(options.Refresh(), Exception);
}

// A page and the run each refresh the source; a refresh with the same settings of a file that
// did not change reads nothing again. A file's change shows in its stamp only when it is older
// than a timestamp tick, so the files here are dated a minute back.
TEST(TxtSourceOptions, ARefreshReadsAgainOnlyWhenTheSettingsOrTheFileChanged) {
    TTempDir dir;
    const std::string data = dir.Write("a.csv", "id,name\r\n1,x\r\n");
    timespec minuteAgo {};
    ::clock_gettime(CLOCK_REALTIME, &minuteAgo);
    minuteAgo.tv_sec -= 60;
    // Sets access and modification time alike. The assertion returns only from this lambda on
    // failure, not from the test.
    const auto date = [&](timespec when) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    };
    // Rewritten in place: same inode and size; only the time can tell it apart.
    const auto rewrite = [&](const char* bytes, timespec when) {
        // Opening for reading and writing keeps the file and overwrites its first bytes, where
        // writing alone would truncate it. The new text must therefore be as long as the old. The
        // stream is a temporary that closes at the end of this statement, so the time set next is
        // not changed by a late flush.
        std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << bytes;
        date(when);
    };
    const auto now = [] {
        timespec t {};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return t;
    };
    // Dated back before the first refresh, so that its stamp is old enough to be relied on.
    date(minuteAgo);
    TTxtSourceOptions options;
    options.SetSourceFile(data);
    options.ParseOptions->Delimiter = U',';
    options.ParseOptions->Header = true;
    options.Refresh();
    ASSERT_EQ(options.OriginColumnNames.Items(), (std::vector<std::string>{"id", "name"}));

    // Same stamp, same settings: the names held are kept, so the file was not read.
    rewrite("ab,cdef\r\n1,x\r\n", minuteAgo);
    // The file now says "ab,cdef", so still seeing id and name proves that nothing was read.
    options.Refresh();
    EXPECT_EQ(options.OriginColumnNames.Items(), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(options.SampleRows.size(), 1u);

    // The cases build on each other and must run in this order: each changes one thing and keeps
    // what came before. With d as delimiter "ab,cdef" splits into "ab,c" and "ef", and those names
    // stay until the bytes change to "gh".
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> names;
    } cases[] = {
        {"another time", [&] { date(timespec{minuteAgo.tv_sec + 30, 0}); }, {"ab", "cdef"}},
        {"another delimiter", [&] { options.ParseOptions->Delimiter = U'd'; }, {"ab,c", "ef"}},
        {"a file-name column", [&] { options.AddFileNameColumn = true; }, {"ab,c", "ef", "FileName"}},
        {"changed just now", [&] { rewrite("gh,cdef\r\n1,x\r\n", now()); }, {"gh,c", "ef", "FileName"}},
    };
    for (const Case& c : cases) {
        c.apply();
        options.Refresh();
        EXPECT_EQ(options.OriginColumnNames.Items(), c.names) << c.change;
    }
    // A file changed within the last tick is read at every refresh.
    rewrite("ij,cdef\r\n1,x\r\n", now());
    // This write may fall in the same tick as the one before and has the same size, so the stamps
    // can be equal; the new name shows that the file was read all the same.
    options.Refresh();
    EXPECT_EQ(options.OriginColumnNames[0], "ij,c");
}

TEST(TxtSourceOptions, CreatedByRegisteredName) {
    // Must come first, because the classes are looked up by their text names below.
    RegisterTxtSourceClasses();
    EXPECT_NE(TRttiUtil::CreateAs<TSourceOptions>("UTxtSourceOptions.TTxtSourceOptions"), nullptr);
    EXPECT_NE(TRttiUtil::CreateAs<TSourceSetChoiceOptions>("UFolderChoiceOptions.TFolderChoiceOptions"),
              nullptr);
}
