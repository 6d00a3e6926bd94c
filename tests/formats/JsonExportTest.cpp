/*
 * Checks the JSON export from the bytes of whole files down to single values. Most tests build a
 * source, run TExportRun with one of the layouts and compare the output, and many also pass it to
 * ExpectValidJson, which cuts it into JSON texts and reads each with two checkers. Whether a value
 * is written bare, quoted or as null depends on the field types, the item's numeric flag or the
 * sample rows, and separate tests take each of these. The last two cover the strict checks of
 * TJsonWriter and the saved options.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExportTestUtil.h"
#include "documents/json/jsnJSON.h"
#include "formats/UJsonExportOptions.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UConvertTypeOptions.h"

using namespace qm;

namespace {

std::unique_ptr<TJsonExportOptions> Options(const std::string& format, const std::string& arrayName = "") {
    auto options = std::make_unique<TJsonExportOptions>();
    options->JsonFormat = format;
    options->ArrayName = arrayName;
    return options;
}

// Made anew for each run, because Run takes the source by a reference it may change.
std::unique_ptr<TTableStruct> Emp() {
    return SourceTable("EMP", {{"ID", ftInteger}, {"NAME", ftString}, {"SAL", ftFloat}});
}

// The second row has a quote and a backslash to escape and an empty number.
const TSampleRows kEmpRows = {{"1", "Ann", "800.5"}, {"2", "O\"Neil\\Jr", ""}};

// Each JSON text of a file of that layout: the whole file, each line of the
// line layouts, the objects of "One By One" inside an array.
std::vector<std::string> JsonTexts(const std::string& format, const std::string& text) {
    // The objects of this layout are no single JSON text by themselves; the brackets make them
    // one.
    if (format == "One By One") return {"[" + text + "]"};
    if (format == "Array With Name" || format == "Array Without Name") return {text};
    std::vector<std::string> lines;
    // Steps over the two bytes of each line end: "{}\r\n{}\r\n" gives two texts, from 0 and from
    // 4. A last line without its end must leave the loop, as npos + 2 wraps round to 1 and would
    // start it over.
    for (std::size_t from = 0, end; from < text.size(); from = end + 2) {
        end = text.find("\r\n", from);
        EXPECT_NE(end, std::string::npos) << "a line without its end";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(from, end - from));
    }
    return lines;
}

// Every JSON text of the file is strict JSON and our parser reads it.
void ExpectValidJson(const std::string& format, const std::string& text) {
    // An empty text of a line layout gives no JSON texts and so passes, which is why callers also
    // check the content themselves.
    for (const std::string& json : JsonTexts(format, text)) {
        EXPECT_TRUE(TJsonWriter::IsJsonText(json)) << format << ":\n" << json;
        EXPECT_NO_THROW({
            const TjsnJSONDocument doc = TjsnJSONValue::ParseText(json, TjsnDuplicates::KeepAll);
            EXPECT_TRUE(doc.Root() != nullptr) << json;
        }) << json;
    }
}

}  // namespace

TEST(JsonExport, GoldenFilesOfTheFiveLayouts) {
    TTempDir dir;
    // The last name is not a known layout and is expected to give the same file as "JSON Lines".
    const std::pair<const char*, const char*> cases[] = {
        {"Array With Name", "emp_array_with_name.json"},
        {"Array Without Name", "emp_array_without_name.json"},
        {"MongoDB Export Format", "emp_mongodb.json"},
        {"JSON Lines", "emp_json_lines.json"},
        {"One By One", "emp_one_by_one.json"},
        {"Any Other", "emp_json_lines.json"},
    };
    for (const auto& [format, golden] : cases) {
        auto source = Emp();
        const std::string json = TExportRun(dir.Path("emp.json")).Run(Options(format), *source, kEmpRows);
        EXPECT_EQ(json, ExportGolden(golden)) << format;
        ExpectValidJson(format, json);
    }
}

TEST(JsonExport, NoRowsGiveTheLayoutsOpeningAndClosing) {
    TTempDir dir;
    // The closing line end is written even when no object came before it, so two of the layouts
    // give just "\r\n".
    const std::pair<const char*, std::string> cases[] = {
        {"Array With Name", ExportGolden("emp_array_with_name_empty.json")},
        {"Array Without Name", "[\r\n\r\n]"},
        {"One By One", "\r\n"},
        {"JSON Lines", "\r\n"},
    };
    for (const auto& [format, expected] : cases) {
        auto source = Emp();
        EXPECT_EQ(TExportRun(dir.Path("emp.json")).Run(Options(format), *source, {}), expected) << format;
    }
    // An object holding an empty array.
    const TjsnJSONDocument doc = TjsnJSONValue::ParseText(cases[0].second, TjsnDuplicates::KeepAll);
    // Parses cases[0], so the layout with the array name has to stay first in the list.
    EXPECT_EQ(doc.Root()->ToString(), "{\"EMP\":[]}");
}

TEST(JsonExport, ArrayNameFromOptionsTableOrFileAndEscaped) {
    TTempDir dir;
    // The name comes from the options, else from the table, else from the file without its
    // extension: out.json gives "out". Quotes and backslashes in it are escaped.
    const struct {
        const char* arrayName;
        const char* table;
        const char* opening;
    } cases[] = {
        {"people", "EMP", "{\r\n\t\"people\":"},
        {"", "EMP", "{\r\n\t\"EMP\":"},
        {"", "", "{\r\n\t\"out\":"},
        {"a\"b\\c", "EMP", "{\r\n\t\"a\\\"b\\\\c\":"},
    };
    for (const auto& c : cases) {
        auto source = SourceTable(c.table, {{"ID", ftInteger}});
        const std::string json =
            TExportRun(dir.Path("out.json")).Run(Options("Array With Name", c.arrayName), *source, {{"1"}});
        EXPECT_EQ(json.substr(0, std::string(c.opening).size()), c.opening) << c.arrayName;
        ExpectValidJson("Array With Name", json);
    }
}

TEST(JsonExport, ValuesQuotedBareOrNull) {
    TTempDir dir;
    // A numeric column writes a value bare only if it is a strict JSON number, so "007" and "NAN"
    // are quoted. Empty gives null there and for booleans, but "" for strings. A string that is a
    // whole JSON array or object goes in as it is, with CR and LF each turned into a blank so that
    // the row stays on one line; "[not json]" fails that check and is quoted.
    const struct {
        TFieldType type;
        const char* value;
        const char* json;
    } cases[] = {
        {ftString, "3", "\"3\""},
        {ftInteger, "3", "3"},
        {ftInteger, "", "null"},
        {ftString, "", "\"\""},
        {ftFloat, "-1.5e3", "-1.5e3"},
        {ftInteger, "abc", "\"abc\""},
        {ftInteger, "007", "\"007\""},
        {ftFloat, "NAN", "\"NAN\""},
        {ftBoolean, "True", "true"},
        {ftBoolean, "false", "false"},
        {ftBoolean, "", "null"},
        {ftString, "[1, {\"a\": null}]", "[1, {\"a\": null}]"},
        {ftString, "{\"k\":\r\n\"v\"}", "{\"k\":  \"v\"}"},
        {ftString, "[not json]", "\"[not json]\""},
        {ftInteger, "{x}", "\"{x}\""},
        {ftString, "line\r\nnext\ttab", "\"line\\r\\nnext\\ttab\""},
        {ftString, "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {ftString, "\x01\x1F\x7F", "\"\\u0001\\u001f\x7F\""},
        {ftString, "caf\xC3\xA9 \xFF", "\"caf\xC3\xA9 \xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        auto source = SourceTable("T", {{"V", c.type}});
        const std::string json =
            TExportRun(dir.Path("t.json")).Run(Options("JSON Lines"), *source, {{c.value}});
        EXPECT_EQ(json, "{\"V\":" + std::string(c.json) + "}\r\n") << c.value;
        ExpectValidJson("JSON Lines", json);
    }
}

TEST(JsonExport, SourcesOfJsonStillHaveTheirTextsEscaped) {
    TTempDir dir;
    // Puts the global pointer back even when an export throws.
    struct Restore {
        TConvertTypeOptions* saved = CurrentConvertTypeOptions;
        ~Restore() { CurrentConvertTypeOptions = saved; }
    } restore;
    // The source kind must make no difference: the expected text is the same for the three types.
    for (const char* convertType : {"JsonToSelectFile", "MongoDBToSelectFile", "TableToSelectFile"}) {
        const auto type = TConvertTypeOptions::CreateFromConvertType(convertType);
        CurrentConvertTypeOptions = type.get();
        auto source = SourceTable("T", {{"V", ftString}});
        const std::string json =
            TExportRun(dir.Path("t.json")).Run(Options("JSON Lines"), *source, {{"say \"hi\" \\o/"}});
        // Has to happen within the pass, because type frees its object at the end of it and the
        // global would be left pointing there.
        CurrentConvertTypeOptions = restore.saved;
        EXPECT_EQ(json, "{\"V\":\"say \\\"hi\\\" \\\\o/\"}\r\n") << convertType;
        ExpectValidJson("JSON Lines", json);
    }
}

TEST(JsonExport, WithoutTypesTheNumericListDecides) {
    TTempDir dir;
    auto source = SourceTable("T", {{"N", ftString}, {"S", ftString}});
    // SourceTable has filled the types in; without them the writer has the item's numeric flag to
    // go by.
    source->FieldTypes.clear();
    TExportRun run(dir.Path("t.json"));
    // The final true marks N as numeric. So "3" comes out bare and empty as null in N, while S
    // gives "3" and "" in quotes; "x" is no number and is quoted in both.
    run.Items = {{"N", "", "", true}, {"S", "", "", false}};
    EXPECT_EQ(run.Run(Options("JSON Lines"), *source, {{"3", "3"}, {"", ""}, {"x", "x"}}),
              "{\"N\":3,\"S\":\"3\"}\r\n{\"N\":null,\"S\":\"\"}\r\n{\"N\":\"x\",\"S\":\"x\"}\r\n");
}

TEST(JsonExport, SampleRowsGiveDateFormatsAndNumericColumns) {
    TTempDir dir;
    auto source = SourceTable("T", {{"D", ftString}, {"N", ftString}, {"S", ftString}});
    source->FieldTypes.clear();
    TExportRun run(dir.Path("t.json"));
    // With neither types nor items set, the samples have to show that D holds dates and N numbers.
    // The same rows are then written.
    run.Samples = {{"2021-10-14 08:05:09", "12", "a"}, {"2021-10-15 23:59:58", "-3.5", "b"}};
    EXPECT_EQ(run.Run(Options("JSON Lines"), *source, run.Samples),
              "{\"D\":\"2021-10-14T08:05:09.000Z\",\"N\":12,\"S\":\"a\"}\r\n"
              "{\"D\":\"2021-10-15T23:59:58.000Z\",\"N\":-3.5,\"S\":\"b\"}\r\n");
}

TEST(JsonExport, DatesOfTheColumnFormatAndFloatsOfTheSystemSeparator) {
    TTempDir dir;
    auto source = SourceTable("T", {{"D", ftString}, {"F", ftFloat}});
    TExportRun run(dir.Path("t.json"));
    run.Items = {{"D", "yyyy-mm-dd hh24:mi:ss", "", false}, {"F", "", "", false}};
    // With a comma as separator "1,5" becomes 1.5. In "1,234,5" only the first comma is turned,
    // and as "1.234,5" is no number it is written quoted.
    const TSampleRows rows = {{"2021-10-14 08:05:09", "1,5"},
                              {"14/10/2021", "1,234,5"},  // not of the format: as it came
                              {"", "2"}};
    auto options = Options("JSON Lines");
    const std::string expected =
        "{\"D\":\"2021-10-14T08:05:09.000Z\",\"F\":1.5}\r\n"
        "{\"D\":\"14/10/2021\",\"F\":\"1.234,5\"}\r\n"
        "{\"D\":\"\",\"F\":2}\r\n";
    // The separator is the process's when the writer is made.
    TFormatSettings comma = FormatSettings();
    // Kept before the change, since the settings hold for the whole process. Both ways out of the
    // run below must restore them, or later tests would run with the comma.
    const TFormatSettings saved = comma;
    comma.DecimalSeparator = ',';
    SetFormatSettings(comma);
    std::string json;
    try {
        // The writer is made inside this call, so the comma has to be set before it.
        json = run.Run(std::move(options), *source, rows);
    } catch (...) {
        SetFormatSettings(saved);
        throw;
    }
    SetFormatSettings(saved);
    EXPECT_EQ(json, expected);
    ExpectValidJson("JSON Lines", json);
}

TEST(JsonExport, UnicodeFilesAreWholeUtf16) {
    TTempDir dir;
    for (const char* format : {"Array With Name", "Array Without Name", "One By One", "JSON Lines"}) {
        auto source = Emp();
        // The first name has a character of one UTF-16 unit and one that needs a surrogate pair,
        // so output that handles units or bytes one by one would show.
        const TSampleRows rows = {{"1", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "1"}, {"2", "x", "2.5"}};
        const std::string bytes =
            TExportRun(dir.Path("emp.json"), "Unicode").Run(Options(format), *source, rows);
        ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE") << format;
        EXPECT_EQ(bytes.size() % 2, 0u) << format;
        const std::string text = UCharsetUtil::Decode(bytes.substr(2), UCharsetUtil::TTextEncoding::Utf16LE);
        // Encoding the decoded text again must give the same bytes, so anything the decoder had to
        // replace shows up as a difference.
        EXPECT_EQ(UCharsetUtil::Encode(text, UCharsetUtil::TTextEncoding::Utf16LE), bytes.substr(2))
            << format;
        EXPECT_NE(text.find("\"NAME\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\""), std::string::npos) << format;
        ExpectValidJson(format, text);
    }
}

TEST(JsonExport, StrictNumberAndTextChecks) {
    // A number needs digits on both sides of the point and after the exponent, and takes no
    // leading zero, plus sign or blank. A plus is allowed only in the exponent.
    const std::pair<const char*, bool> numbers[] = {
        {"0", true},   {"-0", true},   {"12", true},  {"1.5", true},  {"-1.5E+3", true}, {"2e-7", true},
        {"", false},   {"-", false},   {"01", false}, {".5", false},  {"1.", false},     {"+1", false},
        {"1e", false}, {"1,5", false}, {" 1", false}, {"0x1", false}, {"NaN", false},    {"1e5x", false},
    };
    for (const auto& [text, valid] : numbers) EXPECT_EQ(TJsonWriter::IsJsonNumber(text), valid) << text;

    // Besides the grammar, this pins the depth limit: 512 nested arrays pass and 513 do not, and
    // 100000 openings must simply be refused. Raw tabs, unknown escapes and bytes that are not
    // UTF-8 are refused inside strings.
    const std::pair<std::string, bool> texts[] = {
        {"{}", true},
        {" [ ] ", true},
        {"{\"a\":[1,true,false,null,\"\\u00e9\\n\"]}", true},
        {"[\"\xC3\xA9\"]", true},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{a:1}", false},
        {"['x']", false},
        {"[\"tab\there\"]", false},
        {"[\"\\x\"]", false},
        {"[\"\\u12\"]", false},
        {"[\"\xFF\"]", false},
        {"[1] [2]", false},
        {"[1 2]", false},
        {"[tru]", false},
        {"{\"a\" 1}", false},
        {"[\"open]", false},
        {std::string(512, '[') + std::string(512, ']'), true},
        {std::string(513, '[') + std::string(513, ']'), false},
        {std::string(100000, '['), false},
    };
    // The message shows just the first 40 bytes, as some of the texts are very long.
    for (const auto& [text, valid] : texts)
        EXPECT_EQ(TJsonWriter::IsJsonText(text), valid) << text.substr(0, 40);
}

TEST(JsonExport, OptionsKeepTheirKeysAndConfigureTheWriter) {
    TTempDir dir;
    const std::string session = dir.Path("s.uld");
    TJsonExportOptions saved;
    saved.JsonFormat = "JSON Lines";
    saved.ArrayName = "rows";
    saved.SaveToFile(session, "Unload");
    // Compares the whole file, so the order of the keys and the line ends count too.
    EXPECT_EQ(TTempDir::Read(session), "[Unload]\r\nJsonFormat=JSON Lines\r\nArrayName=rows\r\n");

    TJsonExportOptions loaded;
    loaded.LoadFromFile(session, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
    // The new item name has to count as a difference, and CopyFrom has to undo it.
    loaded.SetItemName("DEPT");
    EXPECT_FALSE(loaded.SameAs(saved));
    loaded.CopyFrom(saved);
    EXPECT_TRUE(loaded.SameAs(saved));

    TJsonExportOptions missing;
    // A session file that does not exist is no error; the defaults stay.
    missing.LoadFromFile(dir.Path("none.uld"), "Unload");
    EXPECT_EQ(missing.JsonFormat, "Array With Name");
    EXPECT_EQ(missing.ArrayName, "");

    EXPECT_EQ(saved.GetFileExtension(), "json");
    EXPECT_TRUE(saved.NeedsAllSourceColumns());
    // The writer must exist before ConfigureWriter can hand it the settings and before
    // JsonWriter() is followed below.
    saved.CreateWriter();
    saved.ConfigureWriter();
    EXPECT_EQ(saved.JsonWriter()->JsonFormat + "/" + saved.JsonWriter()->ArrayName, "JSON Lines/rows");
}
