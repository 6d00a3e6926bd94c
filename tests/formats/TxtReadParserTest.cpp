/*
 * Checks how TTxtReadParser finds the delimiter, quote character, header and column count of a
 * text file. The second test plays the page that uses it: PageDefaults() starts a new file,
 * Shown() feeds the detected values back as the next input, and a value changed in between counts
 * as the user's choice.
 */
#include <gtest/gtest.h>

#include <string>

#include "../foundation/TempDir.h"
#include "formats/UTxtReadParser.h"

using namespace qm;

namespace {

// What the page shows for a newly chosen file.
TTxtParseParams PageDefaults(const std::string& file) {
    TTxtParseParams p;
    p.FileName = file;
    p.EncodingName = "Auto Detect";
    p.StartRow = 1;
    p.Delimiter = U',';
    p.QuoteChar = U'"';
    return p;
}

// The page shows the detected values; the next pass starts from them.
TTxtParseParams Shown(const TTxtReadParser& d) {
    TTxtParseParams p = d.Input;
    p.Header = d.DetectedHeader;
    p.Delimiter = d.DetectedDelimiter;
    p.QuoteChar = d.DetectedQuoteChar;
    // A count of 0 means that nothing was detected, so the count of the last input stays.
    if (d.DetectedColumnCount > 0) p.ColumnCount = d.DetectedColumnCount;
    return p;
}

}  // namespace

TEST(TxtReadParser, DetectsFromTheStartLine) {
    TTempDir dir;
    // A quote of 0 means none was found. "1,5;2,5" gives two columns because ";" ranks above ",",
    // and a line without a delimiter falls back to "," with one column. The header is judged by
    // how names end, so even the value "paid" makes its line a header.
    struct Case {
        const char* name;
        std::string text;
        char32_t delimiter;
        char32_t quote;
        bool header;
        int columns;
    } cases[] = {
        {"names, no quotes", "id,name,created_date\r\n1,a,2020-01-01\r\n", U',', 0, true, 3},
        {"quote found on the line after the header", "id,name,created_date\r\n1,\"a\",2020-01-01\r\n", U',',
         U'"', true, 3},
        {"semicolon wins over the comma", "1,5;2,5\r\n", U';', 0, false, 2},
        {"bar", "a|b|c\r\n", U'|', 0, false, 3},
        {"hash", "a#b\r\n", U'#', 0, false, 2},
        {"tab", "a\tb\tc\r\n", U'\t', 0, false, 3},
        {"blank", "a b\r\n", U' ', 0, false, 2},
        {"no delimiter at all", "abc\r\n", U',', 0, false, 1},
        {"single quote", "'a','b'\r\n", U',', U'\'', false, 2},
        {"double quote anywhere", "a,b\"c\r\n", U',', U'"', false, 2},
        {"ISODATE( is no header", "ISODATE(x)\r\n", U',', 0, false, 1},
        {"a DATE column", "x,update_date\r\n", U',', 0, true, 2},
        {"a value ending in ID", "1,paid\r\n", U',', 0, true, 2},
        {"quoted names", "\"customer id\",\"x\"\r\n", U',', U'"', true, 2},
    };
    for (const auto& c : cases) {
        TTxtReadParser detector;
        detector.Detect(PageDefaults(dir.Write(std::string(c.name) + ".csv", c.text)));
        EXPECT_EQ(detector.DetectedDelimiter, c.delimiter) << c.name;
        EXPECT_EQ(detector.DetectedQuoteChar, c.quote) << c.name;
        EXPECT_EQ(detector.DetectedHeader, c.header) << c.name;
        EXPECT_EQ(detector.DetectedColumnCount, c.columns) << c.name;
    }
}

TEST(TxtReadParser, UserChoicesLastUntilTheFileChanges) {
    TTempDir dir;
    // Both delimiters split the first line into two columns, so the count cannot tell them apart;
    // FieldList does, with "x,y" and "z" for "#".
    const std::string text = "x,y#z\r\n1,2#3\r\n";
    const std::string file = dir.Write("a.csv", text);
    TTxtReadParser d;
    d.Detect(PageDefaults(file));
    EXPECT_EQ(d.DetectedDelimiter, U',');
    EXPECT_EQ(d.DetectedColumnCount, 2);

    TTxtParseParams p = Shown(d);
    p.Delimiter = U'#';
    d.Detect(p);
    EXPECT_EQ(d.DetectedDelimiter, U'#');
    EXPECT_EQ(d.DetectedColumnCount, 2);
    EXPECT_EQ(d.FieldList.Items(), (std::vector<std::string>{"x,y", "z"}));

    // Toggling the header detects the column count again but keeps "#".
    p = Shown(d);
    p.Header = true;
    d.Detect(p);
    EXPECT_EQ(d.DetectedDelimiter, U'#');
    EXPECT_TRUE(d.DetectedHeader);
    EXPECT_EQ(d.DetectedColumnCount, 2);

    // A user's column count stays, also when the delimiter changes.
    p = Shown(d);
    p.ColumnCount = 5;
    d.Detect(p);
    EXPECT_EQ(d.DetectedColumnCount, 5);

    // Another file resets the page and detects everything again.
    d.Detect(PageDefaults(dir.Write("b.csv", text)));
    EXPECT_EQ(d.DetectedDelimiter, U',');
    EXPECT_EQ(d.DetectedColumnCount, 2);

    // A start row past the end changes nothing.
    p = Shown(d);
    // The file has two lines, so row 9 offers nothing to detect from and the earlier results stay.
    p.StartRow = 9;
    d.Detect(p);
    EXPECT_EQ(d.DetectedDelimiter, U',');
    EXPECT_EQ(d.DetectedColumnCount, 2);
}
