/*
 * Covers tables, table styles, conditional formats, data validations and filters by reading markup
 * and comparing what is written back. Tables and table styles go through a whole spreadsheet
 * document and its root, while the other tests read and write a single element with ReadFragment
 * and WriteFragment on a base document. The fragment texts keep the carriage return that ends each
 * written line, so they show line structure as well as content. Much of the input carries default
 * values on purpose, to prove that these are dropped on the way out. Clear is tested as the step
 * that makes an object ready for new content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;

// Takes a table through reading and writing. Dropped on the way are headerRowCount and
// totalsRowShown of 1, a top10 with val 0, a totalsRowFunction of none and the empty
// totalsRowFormula. The first filterColumn thereby loses its content and becomes a self-closed
// tag, while a bare filter tag survives.
TEST(SmlTables, TableRootReadAndWritten) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc,
                              "<table xmlns=\"urn:m\" id=\"3\" name=\"T1\" displayName=\"T1\" ref=\"A1:C4\" "
                              "headerRowCount=\"1\" totalsRowShown=\"1\" dataDxfId=\"x7\">"
                              "<autoFilter ref=\"A1:C4\"><filterColumn colId=\"0\"><top10 val=\"0\"/></filterColumn>"
                              "<filterColumn colId=\"1\" showButton=\"0\"><filters><filter val=\"a\"/><filter/></filters>"
                              "</filterColumn></autoFilter>"
                              "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A\" totalsRowFunction=\"sum\">"
                              "<calculatedColumnFormula array=\"1\">SUM(B2:B4)&lt;3</calculatedColumnFormula>"
                              "<totalsRowFormula/></tableColumn><tableColumn id=\"2\" name=\"B\" totalsRowFunction=\"none\"/>"
                              "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>");
    // The default namespace declaration is reported as an unknown attribute and still written
    // back. Comparing the whole list also proves that the odd dataDxfId "x7" raises no report,
    // since that attribute is held as text.
    EXPECT_EQ(reports, std::vector<std::string>{"Row 0: Unknown Attribute \"xmlns\""});
    TCT_Table& t = doc.GetTable();
    EXPECT_EQ(t.id, 3);
    EXPECT_EQ(t.dataDxfId, "x7");
    TCT_TableColumn& c = *t.tableColumns.tableColumn.GetItems(0);
    EXPECT_TRUE(c.calculatedColumnFormula.array);
    // Entities are decoded on reading, so the object holds a plain "<"; writing escapes it again.
    EXPECT_EQ(c.calculatedColumnFormula.Text, "SUM(B2:B4)<3");
    // The empty tag was seen, but with no text it isn't written back.
    EXPECT_TRUE(c.totalsRowFormula.WasRead());
    EXPECT_EQ(Body<TCT_Table>(doc),
              "<table xmlns=\"urn:m\"\n"
              "id=\"3\" name=\"T1\" displayName=\"T1\" ref=\"A1:C4\" dataDxfId=\"x7\" >"
              "<autoFilter ref=\"A1:C4\" ><filterColumn colId=\"0\" /><filterColumn colId=\"1\" showButton=\"0\" >"
              "<filters><filter val=\"a\" /><filter/></filters></filterColumn></autoFilter>"
              "<tableColumns count=\"2\" ><tableColumn id=\"1\" name=\"A\" totalsRowFunction=\"sum\" >"
              "<calculatedColumnFormula array=\"1\" >SUM(B2:B4)&lt;3</calculatedColumnFormula></tableColumn>"
              "<tableColumn id=\"2\" name=\"B\" /></tableColumns>"
              "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\" /></table>");
}

// Fills a table that held other data before. The reference t is taken before Clear and still used
// after it, so clearing resets the table in place.
TEST(SmlTables, WriterFilledTableAfterClear) {
    TXGDDocXLSX doc;
    Load(doc, "<table id=\"9\" name=\"old\" displayName=\"old\" ref=\"A1\"><tableColumns count=\"1\"><tableColumn id=\"1\" name=\"x\"/>"
              "</tableColumns></table>");
    TCT_Table& t = doc.GetTable();
    // Without this the old id, names, ref, column and count would mix with the new values. In the
    // expected text none of them is left.
    doc.Root.Clear();
    // Zero has to be written because a missing headerRowCount stands for 1, the value the first
    // test saw dropped.
    t.headerRowCount = 0;
    TCT_TableColumn* c = t.tableColumns.tableColumn.Add();
    c->id = 1;
    // id, displayName and ref appear even when unset, whereas the empty table name is left out.
    // For the column, an empty name is written.
    EXPECT_EQ(Body<TCT_Table>(doc),
              "<table id=\"0\" displayName=\"\" ref=\"\" headerRowCount=\"0\" ><tableColumns>"
              "<tableColumn id=\"1\" name=\"\" /></tableColumns></table>");
}

// For a tableStyleElement, dxfId 0 and size 1 are left out and dxfId 4 is kept. pivot="0" stays
// because it differs from its default.
TEST(SmlTables, TableStyles) {
    TXGDDocXLSX doc;
    Load(doc,
         "<styleSheet><tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium9\"><tableStyle name=\"S\" pivot=\"0\" "
         "count=\"2\"><tableStyleElement type=\"wholeTable\" dxfId=\"0\" size=\"1\"/><tableStyleElement type=\"headerRow\" "
         "dxfId=\"4\"/></tableStyle></tableStyles></styleSheet>");
    EXPECT_EQ(Body<TCT_Stylesheet>(doc),
              "<styleSheet><tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium9\" ><tableStyle name=\"S\" "
              "pivot=\"0\" count=\"2\" ><tableStyleElement type=\"wholeTable\" /><tableStyleElement type=\"headerRow\" "
              "dxfId=\"4\" /></tableStyle></tableStyles></styleSheet>");
}

// Reads four rules of different kinds as a fragment, edits one and compares the result with its
// line ends.
TEST(SmlConditionalFormats, RulesAndFormulas) {
    TXGDDocBase doc;
    TCT_ConditionalFormatting cf(&doc);
    ReadFragment(doc, cf,
                 "<conditionalFormatting sqref=\"A1:B2 D4\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
                 "operator=\"between\"><formula>1</formula><formula>A1&lt;2</formula><formula/><formula>4</formula>"
                 "</cfRule><cfRule type=\"num\" priority=\"0\" aboveAverage=\"false\"/>"
                 "<cfRule type=\"dataBar\" priority=\"2\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/><color/></dataBar>"
                 "</cfRule><cfRule type=\"iconSet\" priority=\"3\"><iconSet iconSet=\"3TrafficLights1\" percent=\"1\">"
                 "<cfvo type=\"percent\" val=\"0\"/></iconSet></cfRule></conditionalFormatting>");
    // ASSERT stops the test on a wrong count, before the index calls below reach for missing
    // rules.
    ASSERT_EQ(cf.cfRule.Count(), 4);
    TCT_CfRule& first = *cf.cfRule.GetItems(0);
    // The blank formula counts as an entry. Dropping it would move the fourth formula from index 3
    // to index 2 and change which operand it is.
    EXPECT_EQ(first.formula.GetCount(), 4);
    EXPECT_EQ(first.formula.GetItems(1), "A1<2");
    EXPECT_EQ(first.formula.GetItems(2), "");
    // "num" isn't a rule type, so the rule falls back to expression and is written with that name.
    EXPECT_EQ(cf.cfRule.GetItems(1)->type, stctExpression);
    // The word "false" is understood on reading; writing uses "0".
    EXPECT_FALSE(cf.cfRule.GetItems(1)->aboveAverage);
    EXPECT_EQ(cf.sqref.GetCount(), 2);
    // -1 stands for no format and isn't written, unlike the first rule's dxfId 0, which is a real
    // index.
    cf.cfRule.GetItems(1)->dxfId = -1;
    EXPECT_EQ(WriteFragment(cf, "conditionalFormatting"),
              "<conditionalFormatting sqref=\"A1:B2 D4\" >\r"
              "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"between\" >\r<formula>1</formula>\r"
              "<formula>A1&lt;2</formula>\r<formula></formula>\r<formula>4</formula>\r</cfRule>\r"
              "<cfRule type=\"expression\" priority=\"0\" aboveAverage=\"0\" />\r"
              "<cfRule type=\"dataBar\" priority=\"2\" >\r<dataBar>\r<cfvo type=\"min\" />\r<cfvo type=\"max\" />\r"
              "<color/>\r</dataBar>\r</cfRule>\r"
              "<cfRule type=\"iconSet\" priority=\"3\" >\r<iconSet>\r<cfvo type=\"percent\" val=\"0\" />\r</iconSet>\r"
              "</cfRule>\r</conditionalFormatting>\r");

    // A rule with nothing but priority 0 has no attributes to write.
    TCT_CfRule bare(&doc);
    // Written directly, a new rule still puts out its priority of 0. The list below writes the
    // same kind of rule as an empty tag.
    EXPECT_EQ(WriteFragment(bare, "cfRule"), "<cfRule priority=\"0\" />\r");
    TCT_CfRuleXgdList list(&doc);
    list.Add();
    // Called before Write, as counting and writing are separate steps of the list.
    list.CountToWrite();
    TXgdWriteXML writer;
    pkgtest::TBytesStream out;
    writer.BeginDocument(out);
    list.Write(writer, "cfRule");
    // Flushed before the bytes are read, so that text still held by the writer reaches the stream.
    // The declaration from BeginDocument is then cut off by its length.
    writer.Flush();
    EXPECT_EQ(std::string(out.Bytes()).substr(kDeclaration.size()), "<cfRule/>\r");
}

TEST(SmlConditionalFormats, DataValidations) {
    TXGDDocBase doc;
    TCT_DataValidations dv(&doc);
    ReadFragment(doc, dv,
                 "<dataValidations count=\"2\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"A1:A9\">"
                 "<formula1>\"a,b\"</formula1></dataValidation><dataValidation showErrorMessage=\"1\">"
                 "<formula2>5</formula2></dataValidation></dataValidations>");
    ASSERT_EQ(dv.dataValidation.Count(), 2);
    EXPECT_EQ(dv.dataValidation.GetItems(0)->type, stdvtList);
    EXPECT_EQ(dv.dataValidation.GetItems(0)->formula1, "\"a,b\"");
    // A count of 0 is left out of the tag; the two entries are written regardless, so the number
    // isn't taken from the list.
    dv.count = 0;
    // Quotes in formula text are escaped on writing. The second validation had no sqref and gets
    // an empty one.
    EXPECT_EQ(WriteFragment(dv, "dataValidations"),
              "<dataValidations>\r<dataValidation type=\"list\" allowBlank=\"1\" sqref=\"A1:A9\" >\r"
              "<formula1>&quot;a,b&quot;</formula1>\r</dataValidation>\r"
              "<dataValidation showErrorMessage=\"1\" sqref=\"\" >\r<formula2>5</formula2>\r</dataValidation>\r"
              "</dataValidations>\r");
    dv.Clear();
    EXPECT_EQ(dv.dataValidation.Count(), 0);
}

// Reads several filter kinds and a sort state, then checks order and defaults. customFilters
// precedes filters in the input and follows it in the output, and sortMethod moves ahead of ref.
TEST(SmlFilters, FilterKindsAndSortState) {
    TXGDDocBase doc;
    TCT_AutoFilter af(&doc);
    ReadFragment(doc, af,
                 "<autoFilter ref=\"A1:D9\"><filterColumn colId=\"0\" hiddenButton=\"1\"><top10 val=\"10\"/></filterColumn>"
                 "<filterColumn colId=\"1\"><dynamicFilter type=\"aboveAverage\" val=\"0\"/></filterColumn>"
                 "<filterColumn colId=\"2\"><colorFilter dxfId=\"0\"/><iconFilter iconSet=\"3Arrows\" iconId=\"0\"/>"
                 "</filterColumn><filterColumn colId=\"3\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" "
                 "val=\"1\"/><customFilter val=\"2\"/><customFilter val=\"3\"/></customFilters>"
                 "<filters><dateGroupItem year=\"2020\" month=\"3\" dateTimeGrouping=\"month\"/></filters></filterColumn>"
                 "<sortState ref=\"A2:D9\" sortMethod=\"pinYin\"><sortCondition ref=\"A2:A9\" sortBy=\"value\" "
                 "iconSet=\"3Arrows\" descending=\"1\"/></sortState></autoFilter>");
    // The same value can be kept in one place and dropped in another: iconSet "3Arrows" stays on
    // iconFilter but goes from sortCondition, where it is the default. Likewise dxfId 0 stays on
    // colorFilter, while iconId 0 and the dynamicFilter val of 0 go.
    EXPECT_EQ(WriteFragment(af, "autoFilter"),
              "<autoFilter ref=\"A1:D9\" >\r<filterColumn colId=\"0\" hiddenButton=\"1\" >\r<top10 val=\"10\" />\r"
              "</filterColumn>\r<filterColumn colId=\"1\" >\r<dynamicFilter type=\"aboveAverage\" />\r</filterColumn>\r"
              "<filterColumn colId=\"2\" >\r<colorFilter dxfId=\"0\" />\r<iconFilter iconSet=\"3Arrows\" />\r"
              "</filterColumn>\r<filterColumn colId=\"3\" >\r<filters>\r<dateGroupItem year=\"2020\" month=\"3\" "
              "dateTimeGrouping=\"month\" />\r</filters>\r<customFilters and=\"1\" >\r<customFilter operator=\"greaterThan\" "
              "val=\"1\" />\r<customFilter val=\"2\" />\r<customFilter val=\"3\" />\r</customFilters>\r</filterColumn>\r"
              "<sortState sortMethod=\"pinYin\" ref=\"A2:D9\" >\r<sortCondition descending=\"1\" ref=\"A2:A9\" />\r"
              "</sortState>\r</autoFilter>\r");
    // Clearing the filter reaches into the nested sort state, including its list of conditions.
    af.Clear();
    EXPECT_EQ(af.filterColumn.Count(), 0);
    EXPECT_EQ(af.sortState.sortMethod, stsmNone);
    EXPECT_EQ(af.sortState.sortCondition.Count(), 0);
}

}  // namespace
}  // namespace qm::xlsx
