/*
 * Runs unload sessions over two small tables and compares the XML, JSON and HTML files they
 * produce with expected text, mostly byte for byte, CRLF line ends included. The fixture fills the
 * tables before each test. A test then passes convert type, destination type and its own keys to
 * the helper, which writes and runs the session, and reads the output file back.
 */
#include <gtest/gtest.h>

#include "ExportTestUtil.h"
#include "UnloadTestUtil.h"
#include "documents/json/jsnJSON.h"
#include "formats/UJsonWriter.h"

using namespace qm;
using namespace qm::test;

namespace {

class XmlJsonHtmlUnloadTest : public UnloadTest {
protected:
    void SetUp() override {
        UnloadTest::SetUp();
        Exec("CREATE TABLE COMPANIES (ID INTEGER, NAME VARCHAR(20), NOTE CLOB)");
        // The values provoke escaping: the ampersand and quotes need entities in XML, the "]]>"
        // would end a CDATA section early, and the NULL must stay distinct from text in JSON.
        Exec("INSERT INTO COMPANIES VALUES (1, 'A&B', 'x]]>y'), (2, 'C \"D\"', NULL)");
        Exec("CREATE TABLE COUNTRY (ID INTEGER, NAME VARCHAR(20), NOTE CLOB)");
        // This text starts like a JSON array but has to come out as a quoted string.
        Exec("INSERT INTO COUNTRY VALUES (3, '[not json]', '<p>')");
    }

    // Writes the session file and runs it through the program.
    void Unload(const std::string& session, const std::string& convertType, const std::string& destType,
                const std::vector<std::string>& keys) {
        // The caller's keys go after the section lines, so they belong to the section those lines
        // leave open.
        std::vector<std::string> lines = UnloadSection(convertType, destType);
        lines.insert(lines.end(), keys.begin(), keys.end());
        // A failed run is recorded without stopping the test, so the comparison of the output
        // still runs and fails too.
        EXPECT_TRUE(Run(WriteSession(session, lines)));
    }
};

}  // namespace

TEST_F(XmlJsonHtmlUnloadTest, OneTableIntoEachFormat) {
    Unload("c.uld", "TableToSelectFile", "Xml",
           {"SourceTable=COUNTRY", "FieldNodeType=Attribute", "RootName=COUNTRIES", "RecordName=COUNTRY",
            "DestFile=" + dir.Path("c.xml")});
    // With attributes as field nodes a record is one self-closing element, and no line end follows
    // the closing root tag.
    EXPECT_EQ(Read(dir.Path("c.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<COUNTRIES>\r\n"
              "  <COUNTRY ID=\"3\" NAME=\"[not json]\" NOTE=\"&lt;p&gt;\" />\r\n</COUNTRIES>");

    Unload("c.uld", "TableToSelectFile", "Json",
           {"SourceTable=COUNTRY", "JsonFormat=Array Without Name", "DestFile=" + dir.Path("c.json")});
    // The integer stands without quotes, and the angle brackets stay as they are because JSON does
    // not need them escaped.
    EXPECT_EQ(
        Read(dir.Path("c.json")),
        "[\r\n\t{\r\n\t\t\"ID\":3,\r\n\t\t\"NAME\":\"[not json]\",\r\n\t\t\"NOTE\":\"<p>\"\r\n\t}\r\n]");

    Unload("c.uld", "TableToSelectFile", "Html", {"SourceTable=COUNTRY", "DestFile=" + dir.Path("c.html")});
    // Only the page head, up to the first row, is taken from the stored page; the rows and the
    // closing tags are spelled out for this table.
    const std::string golden = ExportGolden("emp.html");
    EXPECT_EQ(Read(dir.Path("c.html")),
              golden.substr(0, golden.find("<tr>")) +
                  "<tr>\r\n<td>ID</td>\r\n<td>NAME</td>\r\n<td>NOTE</td>\r\n</tr>\r\n"
                  "<tr>\r\n<td>3</td>\r\n<td>[not json]</td>\r\n<td>&lt;p&gt;</td>\r\n</tr>\r\n"
                  "</table>\r\n</body>\r\n</html>");
}

// No root or record name is given, so both come from the table name. COMPANIES keeps its name as
// root and gives the record "company"; COUNTRY becomes the record and gives the root COUNTRIES.
TEST_F(XmlJsonHtmlUnloadTest, EachTableToItsOwnFileWithNamesDerivedFromIt) {
    Unload(
        "all.ula", "TableSetToSelectFileSet", "XmlSet",
        {"SelectedItems=COMPANIES,COUNTRY", "FieldNodeType=Child Element", "DestFolder=" + dir.Path("xml")});
    const std::string companies = Read(dir.Path("xml/COMPANIES.xml"));
    EXPECT_EQ(TXmlCheck::Problem(companies), "") << companies;
    // The note x]]>y is split over two CDATA sections, "x]]" in the first and ">y" in the second,
    // so the end mark never stands whole inside one. The NULL note becomes an empty element.
    EXPECT_EQ(companies,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<COMPANIES>\r\n"
              "  <company>\r\n    <ID>1</ID>\r\n    <NAME>A&amp;B</NAME>\r\n"
              "    <NOTE>\r\n<![CDATA[\r\nx]]]]><![CDATA[>y\r\n]]>\r\n    </NOTE>\r\n  </company>\r\n"
              "  <company>\r\n    <ID>2</ID>\r\n    <NAME>C &quot;D&quot;</NAME>\r\n    <NOTE></NOTE>\r\n"
              "  </company>\r\n</COMPANIES>");
    const std::string country = Read(dir.Path("xml/COUNTRY.xml"));
    EXPECT_EQ(TXmlCheck::Problem(country), "") << country;
    EXPECT_NE(country.find("<COUNTRIES>\r\n  <COUNTRY>"), std::string::npos) << country;

    Unload(
        "all.ula", "TableSetToSelectFileSet", "JsonSet",
        {"SelectedItems=COMPANIES,COUNTRY", "JsonFormat=Array With Name", "DestFolder=" + dir.Path("json")});
    for (const char* table : {"COMPANIES", "COUNTRY"}) {
        const std::string json = Read(dir.Path("json/" + std::string(table) + ".json"));
        EXPECT_TRUE(TJsonWriter::IsJsonText(json)) << json;
        const TjsnJSONDocument doc = TjsnJSONValue::ParseText(json, TjsnDuplicates::KeepAll);
        // In this format the rows sit in an array under the table's name, so the root is an object
        // whose first name is the table.
        EXPECT_EQ(doc.Root()->NameAt(0), table);
    }
    // Writing the parsed tree back gives compact text, which keeps this check independent of the
    // file's indentation.
    EXPECT_EQ(TjsnJSONValue::ParseText(Read(dir.Path("json/COUNTRY.json")), TjsnDuplicates::KeepAll)
                  .Root()
                  ->ToString(),
              "{\"COUNTRY\":[{\"ID\":3,\"NAME\":\"[not json]\",\"NOTE\":\"<p>\"}]}");
}

TEST_F(XmlJsonHtmlUnloadTest, SimilarTablesIntoOneFile) {
    Unload("two.uls", "TableSetToSelectFile", "Json",
           {"SelectedItems=COMPANIES,COUNTRY", "JsonFormat=JSON Lines", "DestFile=" + dir.Path("two.json")});
    // The rows of COUNTRY follow those of COMPANIES directly, one object per line, and the last
    // line ends with CRLF as well.
    EXPECT_EQ(Read(dir.Path("two.json")),
              "{\"ID\":1,\"NAME\":\"A&B\",\"NOTE\":\"x]]>y\"}\r\n"
              "{\"ID\":2,\"NAME\":\"C \\\"D\\\"\",\"NOTE\":null}\r\n"
              "{\"ID\":3,\"NAME\":\"[not json]\",\"NOTE\":\"<p>\"}\r\n");

    Unload("two.uls", "TableSetToSelectFile", "Html",
           {"SelectedItems=COMPANIES,COUNTRY", "DestFile=" + dir.Path("two.html")});
    const std::string page = Read(dir.Path("two.html"));
    EXPECT_NE(page.find("<td>A&amp;B</td>\r\n<td>x]]&gt;y</td>"), std::string::npos) << page;
    // The row of COUNTRY comes last, with the table and the page closed right after it.
    EXPECT_NE(page.find("<td>&lt;p&gt;</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>"), std::string::npos)
        << page;
}
