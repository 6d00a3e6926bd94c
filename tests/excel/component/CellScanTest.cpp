// The cell scanner against the element events: a worksheet part read with and without it gives
// the same rows, cells, reports and failures, and the scanner reads the rows of the forms that
// writers emit instead of leaving them to the events.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "OutsideFixtures.h"
#include "excel/base/XLSClasses.h"
#include "excel/base/XLSFileStreams.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "excel/xlsx/package/XLSZip.h"
#include "fuzz/excel_cells/ExcelCellsFuzz.h"

namespace qm {
namespace {

// The tests bind this namespace both as the default one and to the prefix x, so elements have to
// be recognised by namespace and not by a bare tag name.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Wraps the rows in a whole worksheet part with an element on each side of sheetData, so a read
// also covers the way into the rows and out of them. The dimension says A1 whatever the rows hold.
std::string Sheet(const std::string& rows) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + kMain +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1\"/>"
           "<sheetData>" + rows + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

// The text up to the end of the first `mark` in it.
std::string Cut(const std::string& text, const std::string& mark) {
    // The mark must occur in the text, because the sum is taken without a check for npos. The
    // first occurrence counts, so a mark has to be chosen that no earlier row contains: "<v>2"
    // ends the text right after the 2 of the second row, as the first row holds a 1.
    return text.substr(0, text.find(mark) + mark.size());
}

// Both reads of the part; the rows the scanner read into scanned.
std::string ExpectSameReads(const std::string& xml, int64_t& scanned) {
    const auto* data = reinterpret_cast<const uint8_t*>(xml.data());
    // The read with the scanner switched off is the reference. Each later read has it switched on
    // with different settings and must give exactly the same log, including reported errors and
    // failures. The checks are EXPECT and not ASSERT because a fatal assertion needs a function
    // that returns void, and this one returns the log.
    const std::string events = fuzz::ReadCellsLog(data, xml.size(), false);
    EXPECT_EQ(fuzz::ReadCellsLog(data, xml.size(), true, &scanned), events);
    EXPECT_EQ(fuzz::ReadCellsLog(data, xml.size(), true, nullptr, true), events);
    // The rows filled on a thread of their own, in blocks copied out of the parser's buffer.
    int64_t aside = -1;
    EXPECT_EQ(fuzz::ReadCellsLog(data, xml.size(), true, &aside, true, true), events);
    // Reading aside must not change how the rows are shared out: the scanner has to take as many
    // of them as it did in the plain read.
    EXPECT_EQ(aside, scanned);
    EXPECT_EQ(fuzz::ReadCellsLog(data, xml.size(), true, nullptr, false, true), events);
    return events;
}

// Equal logs alone would also come from a scanner that left each row to the events. Each case
// therefore fixes the number of rows the scanner must take, and a piece of the log that shows the
// read did what the case is about.
struct TCase {
    const char* Name;
    std::string Xml;
    int64_t Scanned;          // rows the scanner reads itself
    const char* Expected;     // a part of the read, or ""
};

TEST(CellScan, ReadsWhatTheEventsReadForLiteralSheets) {
    const std::string prefixed =
        std::string("<x:worksheet xmlns:x=\"") + kMain + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\">"
        "<x:v>0</x:v></x:c><x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    // The prefix y belongs to another namespace, so y:row is no row at all and is reported as an
    // unknown element, and y:f is not the formula of its cell. Of the three elements called row,
    // the scanner is expected to take one.
    const std::string foreign =
        std::string("<x:worksheet xmlns:x=\"") + kMain + "\" xmlns:y=\"urn:other\"><x:sheetData><y:row r=\"1\">"
        "<x:c r=\"A1\"><x:v>1</x:v></x:c></y:row><x:row r=\"2\"><x:c r=\"A2\"><y:f>1+1</y:f><x:v>2</x:v></x:c></x:row>"
        "<x:row r=\"3\"><x:c r=\"A3\"><x:v>3</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    // Where the count is lower than the number of rows, the remaining ones went to the events or
    // were cut off. With a comment inside a value, one of two rows is scanned and the log still
    // shows v=12, the text joined across the comment. The irregular tags give 0: unquoted values
    // and missing or misplaced spaces are left to the events entirely. Some expected pieces show
    // converted values: the color FFFF0000 is logged as 4294901760, the same number in decimal,
    // and a type given on the value, t="s", is logged as t=4 just as if the cell had it.
    const std::vector<TCase> cases = {
        {"plain", Sheet("<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>1.5</v></c>"
                        "<c r=\"C1\" t=\"b\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"e\"><v>#N/A</v></c></row>"),
         2, "cell r=A1 s=0 t=4"},
        {"prefixed namespace", prefixed, 1, "is=p"},
        {"a prefix bound elsewhere", foreign, 1, "Unknown Element \"y:row\""},
        {"entities and character references",
         Sheet("<row r=\"1\"><c r=\"A&#49;\" t=\"str\"><v>&lt;a&gt; &amp; &quot;b&quot; &apos;&#65;&#x42;&#x1F600;</v></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>caf\xC3\xA9 &#233;</t></is></c></row>"),
         1, "v=<a> & \"b\" 'AB\xF0\x9F\x98\x80"},
        {"CDATA", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[1<2]]></v></c><c r=\"B1\" t=\"inlineStr\"><is>"
                        "<t>a<![CDATA[<b>&amp;]]>c&amp;</t></is></c><![CDATA[ between ]]></row>"),
         1, "is=a<b>&amp;c&"},
        {"rich runs in an inline string",
         Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/>"
               "<rFont val=\"Calibri\"/><family val=\"2\"/><u/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> plain </t>"
               "</r><r><rPr><color theme=\"1\" tint=\"0.5\"></color><i val=\"0\"/></rPr><t/></r></is></c></row>"),
         1, "run=bold font=Calibri b=3 sz=11.000000 rgb=4294901760"},
        {"an unknown run property", Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b x=\"1\"/><glow/></rPr>"
                                          "<t>x</t></r></is></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
         1, "Unknown Attribute \"x\""},
        {"escapes stay for the cell reader", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a_x000D_b_x005F_x0041_</v></c></row>"),
         1, "v=a_x000D_b_x005F_x0041_"},
        {"self-closing cells and rows",
         Sheet("<row r=\"1\"/><row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\"/><c r=\"C2\"><v/></c><c r=\"D2\"><f/><v>0</v></c></row>"),
         2, "cell r=B2"},
        {"rows and cells without r", Sheet("<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row><row><c><v>2</v></c></row>"),
         2, "row r=0"},
        {"attributes in other orders and quotes",
         Sheet("<row spans='1:2' r='1'><c t='s' s=\"1\" r='B1'><v>0</v></c><c s='3' r=\"C1\" t=\"n\"><v>2</v></c></row>"),
         1, "cell r=B1 s=1 t=4"},
        {"white space between and inside tags",
         Sheet("\n  <row r=\"1\" >\n    <c r=\"A1\"\tt=\"s\" >\n      <v>0</v >\n    </c >\n    <c\nr=\"B1\"><v> 2 </v></c>\n  </row>\n"),
         1, "v= 2 "},
        {"cells that only look plain",
         Sheet("<row r=\"1\"><c r=\"A1\" s=\"\"><v>1</v></c><c r=\"B1\"><v>1</v><v>2</v></c><c r=\"C1\"><v>3</x></c>"
               "<cc r=\"D1\"><v>4</v></cc><c r=\"E1\"><v>5</v></c ><c r=\"F1\" t=\"str\"><v>6</v></c>"
               "<c r=\"I1\"><v>-8.5e3</v></c></row>"),
         1, "v=-8.5e3"},
        {"unknown attributes are reported",
         Sheet("<row r=\"1\" x14ac:dyDescent=\"0.25\" foo=\"1\"><c r=\"A1\" bar=\"&amp;\"><v xml:space=\"preserve\">1</v></c></row>"),
         1, "Unknown Attribute \"x14ac:dyDescent\""},
        {"value attributes fall to the cell", Sheet("<row r=\"1\"><c r=\"A1\"><v t=\"s\">0</v></c></row>"), 1, "t=4"},
        {"the last value and the last text win",
         Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v><v>2</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>a</t><t>b</t></is></c></row>"),
         1, "v=2"},
        {"formulas", Sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\" ca=\"1\">B1*2</f><v>4</v></c>"
                           "<c r=\"B1\"><f t=\"array\" ref=\"B1:B2\" aca=\"true\">A1:A2</f><v>1</v></c>"
                           "<c r=\"C1\"><f t=\"dataTable\" ref=\"C1:C2\" dt2D=\"1\" r1=\"A1\" r2=\"B1\"/><v>1</v></c>"
                           "<c r=\"D1\"><f si=\"x\">1</f></c></row>"),
         1, "ft=3 ref=A1:A3 si=0"},
        {"comments between tags", Sheet("<!-- a --><row r=\"1\"><!-- b --><c r=\"A1\"><!-- c --><v>1</v><!-- d --></c>"
                                        "</row><!-- e --><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
         2, "v=1"},
        {"a comment inside a value", Sheet("<row r=\"1\"><c r=\"A1\"><v>1<!-- x -->2</v></c></row><row r=\"2\"><c r=\"A2\">"
                                           "<v>3</v></c></row>"),
         1, "v=12"},
        {"an instruction and a declaration",
         Sheet("<row r=\"1\"><?pi x?><c r=\"A1\"><v>1</v></c></row><!DOCTYPE x><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"), 1,
         "v=2"},
        {"unknown elements", Sheet("<row r=\"1\"><c r=\"A1\"><x t=\"s\"><v>0</v></x></c><extLst/></row><foo><row r=\"2\">"
                                   "<c r=\"A2\"><v>2</v></c></row></foo><row r=\"3\"><cell r=\"A3\"><value>3</value></cell></row>"),
         2, "Unknown Element \"x\""},
        {"end tags with other names", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</x></y></z><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"), 2,
         "v=1"},
        {"irregular tag syntax", Sheet("<row r=\"1\"><c r = \"A1\"><v>1</v></c><c r=\"B1\"s=\"1\"><v>2</v></c></row>"
                                       "<row r=\"2\"><c r=A2><v>3</v></c></row><row r=\"3\"><c r=\"A3\"/ ></row>"),
         0, "v=1"},
        {"invalid UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\xFF\xC3</v></c><c r=\"\xE9\"><v>1</v></c></row>"), 1, ""},
        {"cut off inside a row", Cut(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c><v>2</v>"), "<v>2"),
         1, "v=1\n"},
        {"cut off inside a tag", Cut(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\">"), "r=\"A2"),
         1, "raised"},
        {"inline strings as writers without shared strings write them, and look-alikes",
         Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c><c r=\"B1\" s=\"2\" t=\"inlineStr\">"
               "<is><t xml:space=\"preserve\"> kept </t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>caf\xC3\xA9</t></is></c>"
               "<c r=\"D1\" t=\"inlineStr\"><is><t></t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>a\xFF</t></is></c>"
               "<c r=\"F1\" t=\"inlineStr\"><is><t>x&amp;y</t></is></c><c r=\"G1\" t=\"inlineStr\"><is>"
               "<t xml:space=\"default\">d</t></is></c><c r=\"H1\" t=\"inlineStr\"/><c r=\"I1\" t=\"inlineStr\"><is>"
               "<t>a\r\nb</t></is></c><c r=\"J1\" t=\"inlineStr\"><v>v</v></c><c r=\"K1\" t=\"inlineStr\"><is>"
               "<t>a_x0041_</t></is></c><c r=\"L1\" t=\"inlineStr\"><is><t>a</t><t>b</t></is></c></row>"),
         1, "is= kept "},
        {"cut off inside an inline text",
         Cut(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>abc"), "<t>ab"),
         1, "v=1\n"},
        {"an empty sheet", Sheet(""), 0, ""},
        // Filled aside, the rows before it are filled before the events read it.
        {"a row left to the events after rows scanned",
         Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
               "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"4\"><?pi?><c r=\"A4\"><v>4</v></c></row>"
               "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row>"),
         4, "v=3\nrow r=3"},
        // The events take the text after an empty row with it, and fail on it first.
        {"an empty row before a CDATA section that does not end",
         Cut(Sheet("<row r=\"1\"/><row r=\"2\"/>x<![CDATA[a]]><row r=\"3\"/>"), "<![CDATA[a"), 1, "raised"},
    };
    for (const TCase& c : cases) {
        // Names the case in each failure message, including those raised inside ExpectSameReads.
        SCOPED_TRACE(c.Name);
        // Starts at -1, which no case expects, so a count that was never filled in cannot pass for
        // the 0 of an empty sheet.
        int64_t scanned = -1;
        const std::string read = ExpectSameReads(c.Xml, scanned);
        EXPECT_EQ(scanned, c.Scanned);
        // An empty Expected is found at position 0, so such a case checks only the equal logs and
        // the count.
        EXPECT_NE(read.find(c.Expected), std::string::npos) << read;
    }
}

// Rows across the parser's buffer, a text longer than it and a row too long to scan whole.
TEST(CellScan, ReadsLongSheetsAndLongTexts) {
    std::string rows;
    // Each row has a plain number and an inline string with an entity, so that over 5000 rows the
    // ends of the parser's buffer can fall inside many different pieces of markup and text.
    for (int r = 1; r <= 5000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>text &amp; " + n + "</t></is></c></row>";
    }
    // The entity follows 300000 plain characters, so it is decoded at the end of a value that
    // arrived in several pieces.
    rows += "<row r=\"5001\"><c r=\"A5001\" t=\"str\"><v>" + std::string(300000, 'x') + "&lt;</v></c></row>";
    rows += "<row r=\"5002\"><c r=\"A5002\" t=\"str\"><v>" + std::string(5u << 20, 'y') + "</v></c></row>";
    // An ordinary row after the huge one shows that reading goes on in step afterwards. It brings
    // the total to 5003, so the lower bound of 5002 below leaves room for just one row to go to
    // the events.
    rows += "<row r=\"5003\"><c r=\"A5003\"><v>1</v></c></row>";
    int64_t scanned = 0;
    const std::string read = ExpectSameReads(Sheet(rows), scanned);
    // The row of 5 MiB is read here or by the events, as the buffer falls.
    EXPECT_GE(scanned, 5002);
    // The entity must have been decoded near the end of the long run of rows too, not just in both
    // reads alike.
    EXPECT_NE(read.find("text & 4999"), std::string::npos);
}

// The worksheet parts of every fixture workbook, and the scanner fuzzer's corpus.
TEST(CellScan, ReadsWhatTheEventsReadForEveryFixtureSheet) {
    std::vector<std::string> files = test::OutsideWorkbooks();
    // These two folders add their .xlsx files to the list of outside workbooks. That list may hold
    // other formats as well, which is why the extension is tested once more in the loop over the
    // files.
    for (const char* folder : {QM_EXCEL_OBJECTS_FIXTURES, QM_EXCEL_XLSX_FUZZ_CORPUS}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".xlsx") files.push_back(entry.path().string());
    }
    int sheets = 0;
    for (const std::string& file : files) {
        if (std::filesystem::path(file).extension() != ".xlsx") continue;
        TReadFileStream stream(file);
        TXLSZipArchive zip;
        try {
            // A file that does not open as a zip archive holds no sheet to compare, so it is
            // skipped and not counted as a failure. The same goes for a member that cannot be
            // unpacked further down.
            zip.OpenRead(stream);
        } catch (const std::exception&) {
            continue;
        }
        for (int32_t i = 0; i < zip.Count(); ++i) {
            TXLSZipFile& member = *zip.GetItems(i);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test for the prefix. It lets through sheet1.xml, sheet2.xml and so on, and passes
            // over the other members of the package.
            if (member.GetFileName().rfind("xl/worksheets/sheet", 0) != 0) continue;
            SCOPED_TRACE(file + " " + member.GetFileName());
            TMemoryStream bytes;
            try {
                member.ExtractToStream(bytes);
            } catch (const std::exception&) {
                continue;
            }
            // Built from a pointer and a size, so a zero byte in the part does not shorten it.
            const std::string xml(reinterpret_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.GetSize()));
            int64_t scanned = 0;
            const std::string read = ExpectSameReads(xml, scanned);
            // Every row that these writers wrote is read by the scanner.
            int64_t rows = 0;
            // Counts the log's row lines. The first search has no line break in front because a
            // row may open the log; the later ones require it, so the same words in the middle of
            // a line are not counted. A log without rows gives 0 at once.
            for (std::size_t at = read.find("row r="); at != std::string::npos; at = read.find("\nrow r=", at + 1)) ++rows;
            EXPECT_EQ(scanned, rows);
            ++sheets;
        }
    }
    // Files and members are skipped quietly above, so this lower limit keeps the test from passing
    // when next to nothing was compared.
    EXPECT_GE(sheets, 20);
    // The corpus inputs need not be well-formed sheets, so only the equality of the reads is
    // checked here and the number of scanned rows is left open.
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_CELLS_FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The bytes are taken unchanged from a stream opened as binary. The extra parentheses
        // around the first iterator keep the line from being parsed as the declaration of a
        // function.
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int64_t scanned = 0;
        ExpectSameReads(xml, scanned);
    }
}

// A value's number read by the short road for plain decimals is the very double the general
// conversion gives, at every length around the bounds of the short road (15 to 20 digits, 2^53).
TEST(CellScan, NumbersAreTheDoublesTheGeneralConversionGives) {
    // The fixed texts sit on the edges: 9007199254740992 is 2^53 and the next whole number has no
    // double of its own, while others have 19 or 20 digits, many leading zeros or a negative zero.
    std::vector<std::string> texts = {"0", "-0", "1", "-1", "0.1", "0.7365", "29257.17", "37543.04241898148",
                                      "41379.762395833335", "9007199254740992", "9007199254740993",
                                      "-9007199254740992", "900719925474099.2", "0.9007199254740993",
                                      "1234567890123456789", "12345678901234567890", "0.0000000000000000001",
                                      "00000000000000000001.5", "99999999999999999", "4.35"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937_64 random(78);
    const auto digits = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('0' + random() % 10);
        return out;
    };
    for (int i = 0; i < 200000; ++i) {
        const std::size_t whole = 1 + random() % 19;
        // Keeps the digits at 20 or fewer in all. With 19 whole digits the fraction has 0 or 1,
        // with a single whole digit it has 0 to 19, and the divisor never falls below 2.
        const std::size_t fraction = random() % (21 - whole);
        std::string text = (random() % 4 == 0 ? "-" : "") + digits(whole);
        // The point is written only when digits follow it, so a text never ends in a bare point.
        if (fraction > 0) text += "." + digits(fraction);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0, read = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        // The reference conversion has to consume the whole text; otherwise its result would
        // belong to a shorter number and the comparison would mean nothing.
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        ASSERT_TRUE(TXLSReadXLSX::ParseNumber(text, read)) << text;
        // The bytes are compared and not the values, because 0 and -0 are equal as numbers but
        // differ in their sign bit. ASSERT ends the test at the first difference, so one fault
        // does not print thousands of messages.
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text << ": " << read << " against " << expected;
    }
}

}  // namespace
}  // namespace qm
