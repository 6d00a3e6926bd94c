// The long texts of the shared strings read in steps: a part read with and without the reader of
// long texts gives the same items, reports and failures, whatever steps its bytes arrive in; a
// workbook that another program wrote reads, and is written again, with its texts exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"
#include "excel/xlsx/XLSReadXLSXText.h"
#include "fuzz/excel_sst/ExcelSstFuzz.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

struct TRead {
    std::string Log;
    int64_t Taken = 0;
};

// The items, reports and failure of the part, and what its last item was left holding; with
// takeFrom, the reader of long texts reads the texts of that many bytes or more.
TRead ReadSst(const std::string& xml, std::size_t step, std::size_t takeFrom = 0) {
    TRead read;
    read.Log = fuzz::ReadSstLog(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), step, takeFrom, &read.Taken);
    return read;
}

std::string Sst(const std::string& items) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"") + test::kMainNs +
           "\" xmlns:x=\"" + test::kMainNs + "\" count=\"9\">" + items + "</sst>";
}

// A valid text of n bytes or a little more: characters of every UTF-8 length.
std::string Long(std::size_t n, char tag = 'a') {
    std::string text;
    while (text.size() < n) text += std::string(1, tag) + "bc \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 xyz ";
    return text;
}

// The first place where two reads differ, for a message that fits on a screen.
std::string Difference(const std::string& a, const std::string& b) {
    const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first - a.begin());
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 120) + "\" against \"" + b.substr(from, 120) + "\"";
}

TEST(SharedText, ReadsWhatTheEventsReadInAnySteps) {
    const std::string L = Long(40000);
    std::string references;
    for (int i = 0; i < 40; ++i)
        references += Long(1000, static_cast<char>('a' + i % 26)) +
                      "&amp;&lt;&gt;&quot;&apos;&#x1F600;&#233;&#xD800;&#0;&bogus;& &#x41&" + std::string(i, ';');
    std::string invalid = L + "\xC3<!--c-->\xA9" + L + "\xFF\xFE" + L + "\xC3<![CDATA[\xA9]]>" + L + "\xE2\x82";
    struct TCase {
        const char* Name;
        std::string Items;
        bool Taken;  // the reader reads a text itself
    };
    const std::vector<TCase> cases = {
        {"plain among short items", "<si><t>s1</t></si><si><t>" + L + "</t></si><si><t>s2</t></si>", true},
        {"attributes, a '>' in one", "<si><t xml:space=\"preserve\" x='a>b'>  " + L + "  </t></si>", true},
        {"references everywhere, one cut off at the end", "<si><t>" + references + "&am</t></si>", true},
        {"CDATA inside and at the start",
         "<si><t>" + L + "<![CDATA[" + L + "]]<&amp;]]>" + L + "</t></si><si><t><![CDATA[" + L + "]]></t></si>", true},
        {"comments, one long", "<si><t>" + L + "<!-- a comment -->" + L + "<!--" + L + "-->tail</t></si>", true},
        {"invalid UTF-8 in pieces", "<si><t>" + invalid + "</t></si>", true},
        {"an element inside the text", "<si><t>" + L + "<b>x</b>after</t></si><si><t>s</t></si>", true},
        {"an instruction inside the text", "<si><t>" + L + "<?pi x?>after<!--c-->more</t></si>", true},
        {"an end tag of another form", "<si><t>" + L + "</t ></si><si><t>" + L + "</x:t></si>", true},
        {"the item's end tag at once", "<si><t>" + L + "</si><si><t>s</t></si>", true},
        {"a text after runs", "<si><r><t>x</t></r><t>" + L + "</t></si>", true},
        {"a run's long text", "<si><r><rPr><b/></rPr><t>" + L + "</t></r><r><t>s</t></r></si>", false},
        {"phonetic runs after the text",
         "<si><t>" + L + "</t><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh><phoneticPr fontId=\"1\"/></si>", true},
        {"blanks between the tags", "<si>\n  <t>" + L + "</t>\n</si>", true},
        {"a prefixed text", "<x:si><x:t>" + L + "</x:t></x:si>", false},
        {"empty texts", "<si><t/></si><si><t></t></si><si/>", false},
        {"around the least long text",
         "<si><t>" + std::string(TXLSSharedTextReader::DefaultTakeFrom - 1, 'a') + "</t></si><si><t>" +
             std::string(TXLSSharedTextReader::DefaultTakeFrom + 1, 'b') + "</t></si>",
         false},
        {"cut off in the text", "<si><t>" + L, false},
        {"cut off in a CDATA section", "<si><t>" + L + "<![CDATA[" + L, true},
        {"cut off in a comment", "<si><t>" + L + "<!--" + L, true},
        {"cut off in the end tag", "<si><t>" + L + "</t", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool cut = std::string_view(c.Name).starts_with("cut off");
        const std::string xml = cut ? Sst("").substr(0, Sst("").size() - 6) + c.Items : Sst(c.Items);
        const TRead events = ReadSst(xml, std::string::npos);
        for (const std::size_t step : {std::string::npos, std::size_t{4099}, std::size_t{61}}) {
            SCOPED_TRACE(step);
            const TRead read = ReadSst(xml, step, TXLSSharedTextReader::DefaultTakeFrom);
            EXPECT_TRUE(read.Log == events.Log) << Difference(read.Log, events.Log);
            if (step == std::string::npos && !cut) {
                EXPECT_EQ(read.Taken > 0, c.Taken);
            }
            // Every text whose end is not in the buffer yet taken, short ones too.
            const TRead all = ReadSst(xml, step, 1);
            EXPECT_TRUE(all.Log == events.Log) << Difference(all.Log, events.Log);
        }
    }
    // The fuzzer's corpus, its bytes whole and one by one.
    for (const auto& entry : std::filesystem::directory_iterator(QM_EXCEL_SST_FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        const std::string xml = TTempDir::Read(entry.path().string());
        const TRead events = ReadSst(xml, std::string::npos);
        for (const std::size_t step : {std::string::npos, std::size_t{1}}) {
            const TRead read = ReadSst(xml, step, 3);
            EXPECT_TRUE(read.Log == events.Log) << Difference(read.Log, events.Log);
            if (step == 1) {
                EXPECT_GT(read.Taken, 0);
            }
        }
    }
}

// The ZIP member's damage fails the workbook as it did when the part was read whole.
TEST(SharedText, ADamagedPartFailsAsBefore) {
    TTempDir dir;
    std::vector<std::string> messages;
    for (const std::string& text : {std::string("short"), Long(200000)}) {
        test::TXlsxParts parts;
        parts.Sheets = {{"Data", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}};
        parts.SharedStrings = "<si><t>" + text + "</t></si>";
        const std::string path = parts.Write(dir, "damaged" + std::to_string(messages.size()) + ".xlsx");
        // The CRC of the member, in its local and its central header, is off by one.
        std::string bytes = TTempDir::Read(path);
        const std::string name = "xl/sharedStrings.xml";
        for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
            const std::size_t header = bytes.rfind("PK", at);
            const std::size_t crc = header + (bytes[header + 2] == '\x01' ? 16 : 14);
            bytes[crc] = static_cast<char>(bytes[crc] ^ 1);
        }
        std::ofstream(path, std::ios::binary) << bytes;
        TXLSBook book;
        try {
            book.ReadFile(path);
            messages.push_back("read");
        } catch (const std::exception& e) {
            messages.push_back(e.what());
        }
    }
    EXPECT_EQ(messages[0], "ZIP member \"xl/sharedStrings.xml\" is damaged (CRC error)");
    EXPECT_EQ(messages[1], messages[0]);
}

// XlsxWriter's texts as long as a cell takes, of every UTF-8 length and of escaped characters:
// read exact, and written again so that openpyxl finds what XlsxWriter wrote.
TEST(SharedText, AnOutsideWorkbooksLongTextsAreReadAndWrittenExactly) {
    const std::string file = std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/xlsxwriter_long_texts.xlsx";
    TXLSBook book;
    book.ReadFile(file);
    TXLSWorksheet& sheet = *book.Items(0);
    std::string euros;
    for (int i = 0; i < 32767; ++i) euros += "\xE2\x82\xAC";
    EXPECT_TRUE(sheet.AsString(1, 1) == euros);
    EXPECT_TRUE(sheet.AsString(1, 5) == euros);
    EXPECT_EQ(sheet.AsString(1, 2), "short");
    const std::string mixed = sheet.AsString(1, 3);
    EXPECT_EQ(mixed.substr(0, 28), "a&b<c>d\"e'f\xC3\xA9\xF0\x9F\x98\x80g\th\xC4\x80" "a&b<c>");
    EXPECT_EQ(sheet.AsString(1, 4).substr(0, 6), "  x y ");
    TTempDir dir;
    const std::string written = dir.Path("again.xlsx");
    book.WriteFile(written);
    EXPECT_EQ(test::Openpyxl(written), test::Openpyxl(file));
}

}  // namespace
}  // namespace qm
