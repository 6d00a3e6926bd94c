/*
 * Checks the options for text export: how they are read from current and older session keys, which
 * file extension they give, whether they survive saving and copying, and what they make the writer
 * put into a file. Load() builds options from a list of keys, and WriteRow() takes options through
 * the writer to the bytes of a one-row file.
 */
#include <gtest/gtest.h>

#include "ExportTestUtil.h"
#include "formats/UTxtExportOptions.h"
#include "foundation/UMyIniFile.h"

using namespace qm;

namespace {

// The directory lives only for this call, so the returned options must have taken everything they
// need from the file by then.
std::unique_ptr<TTxtExportOptions> Load(const std::vector<std::string>& keys) {
    TTempDir dir;
    std::string text = "[Unload]\r\n";
    for (const std::string& key : keys) text += key + "\r\n";
    auto options = std::make_unique<TTxtExportOptions>();
    options->LoadFromFile(dir.Write("s.uld", text), "Unload");
    return options;
}

// The file the options write for one row of a numeric ID and a text NAME.
std::string WriteRow(TTxtExportOptions& options, const std::string& id, const std::string& name) {
    TTempDir dir;
    const std::string file = dir.Path("out.txt");
    // CreateWriter has to come first, since it makes the Writer used on the next lines.
    // ConfigureWriter then hands the options to it before the source structure is set and the row
    // is written. The field types matter: ID is a number, so QuotedNumber decides whether it is
    // quoted.
    options.CreateWriter();
    options.Writer->SetFileName(file);
    options.Writer->SetEncoding("UTF-8");
    options.ConfigureWriter();
    TTableStruct source;
    source.TableName = "EMP";
    source.FieldNames = {"ID", "NAME"};
    source.FieldTypes = {{"ID", ftInteger}, {"NAME", ftString}};
    options.Writer->InitBySourceTableStruct(source);
    WriteAll(*options.Writer, {{id, name}});
    return TTempDir::Read(file);
}

}  // namespace

TEST(TxtExportOptions, CurrentAndOlderKeys) {
    // A current key wins only while its value differs from the default; if it holds the default,
    // the older key is read. DestQuotedNumber=-1 is the default, so QuotedNumber=0 turns quoting
    // off, but DestQuotedNumber=0 stands against QuotedNumber=-1. The first case, without keys,
    // shows the defaults.
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string delimiter, quotedBy;
        bool quotedNumber, header, trailing, replaceCRLF;
    } cases[] = {
        {"nothing", {}, "", "", true, false, false, true},
        {"older keys only",
         {"Delimiter=TAB", "QuotedBy=None", "Header=-1", "QuotedNumber=0"},
         "TAB",
         "None",
         false,
         true,
         false,
         true},
        {"current keys win over older ones",
         {"DestDelimiter=;", "Delimiter=TAB", "DestQuotedBy='", "QuotedBy=None", "DestTrailing=-1",
          "Trailing=0"},
         ";",
         "'",
         true,
         false,
         true,
         true},
        {"older key read while the current one holds its default",
         {"DestQuotedNumber=-1", "QuotedNumber=0", "DestHeader=0", "Header=-1", "DestReplaceCRLF=-1",
          "ReplaceCRLF=0"},
         "",
         "",
         false,
         true,
         false,
         false},
        {"current key off",
         {"DestQuotedNumber=0", "QuotedNumber=-1", "DestReplaceCRLF=0"},
         "",
         "",
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = Load(c.keys);
        const TTxtExportOptions& o = *loaded;
        EXPECT_EQ(o.Delimiter, c.delimiter);
        EXPECT_EQ(o.QuotedBy, c.quotedBy);
        EXPECT_EQ(o.QuotedNumber, c.quotedNumber);
        EXPECT_EQ(o.Header, c.header);
        EXPECT_EQ(o.Trailing, c.trailing);
        EXPECT_EQ(o.ReplaceCRLF, c.replaceCRLF);
    }
}

TEST(TxtExportOptions, ExtensionFromFileTypeOrDestType) {
    // FileType is asked before DestType, and its value comes back in lower case. From DestType
    // only the "Set" names tried here give their own extension; plain "Csv" falls back to "txt",
    // as does a section without either key.
    struct Case {
        std::vector<std::string> keys;
        const char* extension;
    } cases[] = {
        {{"DestType=TsvSet"}, "tsv"},
        {{"DestType=CsvSet"}, "csv"},
        {{"DestType=Csv"}, "txt"},
        {{}, "txt"},
        {{"FileType=CSV", "DestType=TsvSet"}, "csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(Load(c.keys)->GetFileExtension(), c.extension);
    }
}

TEST(TxtExportOptions, SavedLoadedComparedAndCopied) {
    TTempDir dir;
    const std::string file = dir.Path("s.uld");
    TTxtExportOptions saved;
    saved.Delimiter = "WHITESPACE";
    saved.QuotedBy = "\"";
    saved.QuotedNumber = true;
    saved.Header = true;
    saved.FileExtension = "csv";
    saved.SaveToFile(file, "Unload");
    const TMyIniFile ini(file);
    // Switches are stored as "-1" and "0", not as "1" and "0".
    EXPECT_EQ(ini.ReadString("Unload", "DestQuotedNumber", ""), "-1");
    EXPECT_EQ(ini.ReadString("Unload", "DestTrailing", ""), "0");

    TTxtExportOptions loaded;
    loaded.LoadFromFile(file, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));  // the extension is not compared
    loaded.Trailing = true;
    EXPECT_FALSE(loaded.SameAs(saved));

    TTxtExportOptions copy;
    copy.CopyFrom(loaded);
    EXPECT_TRUE(copy.SameAs(loaded));
    // The "csv" given to saved does not reach the copy by way of the session file.
    EXPECT_EQ(copy.FileExtension, "");
}

TEST(TxtExportOptions, WriterSettings) {
    // "None" switches quoting off, even for numbers with quotedNumber set, but the match is exact:
    // "none" is itself put around the value, giving noneanone. The words WHITESPACE and TAB stand
    // for a blank and a tab. Trailing adds one more delimiter before the line end, and a quote
    // inside a value is doubled. With replaceCRLF a line break in a value becomes one blank, so
    // x\r\ny is written as x y.
    struct Case {
        const char* name;
        std::string delimiter, quotedBy;
        bool quotedNumber, header, trailing, replaceCRLF;
        std::string id, value, file;
    } cases[] = {
        {"example", ",", "\"", false, true, false, true, "1", "a", "\"ID\",\"NAME\"\r\n1,\"a\"\r\n"},
        {"None quotes nothing", ",", "None", true, false, false, true, "1", "a", "1,a\r\n"},
        {"none is a quote text", ",", "none", false, false, false, true, "1", "a", "1,noneanone\r\n"},
        {"WHITESPACE and trailing", "WHITESPACE", "'", true, false, true, true, "1", "it's",
         "'1' 'it''s' \r\n"},
        {"two bars, line breaks kept", "||", "\"", false, false, false, false, "2", "x\r\ny",
         "2||\"x\r\ny\"\r\n"},
        {"line breaks replaced", "TAB", "\"", false, false, false, true, "2", "x\r\ny", "2\t\"x y\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTxtExportOptions o;
        o.Delimiter = c.delimiter;
        o.QuotedBy = c.quotedBy;
        o.QuotedNumber = c.quotedNumber;
        o.Header = c.header;
        o.Trailing = c.trailing;
        o.ReplaceCRLF = c.replaceCRLF;
        EXPECT_EQ(WriteRow(o, c.id, c.value), c.file);
    }
}
