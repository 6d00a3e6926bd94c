/*
 * Tests the sheet parts, from worksheet cells to chart sheets and external links, by loading
 * markup, looking at the objects and comparing saved text. Rows, cells, columns, merged areas and
 * hyperlinks stream through handlers instead of staying in lists, so handlers are set before a
 * load or save. A writing handler fills the object it is given and sets `more` to true; leaving
 * `more` alone ends the sequence. Other parts stay in the object tree and are checked there.
 * External links use a document class of their own and work on byte streams directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;

// Binds the spreadsheet namespace as the default one, so tags without a prefix belong to it.
const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
using smltest::kRel;

// What the handlers saw, in order.
struct TGridEvents {
    // Rows and cells share one list, which makes their relative order testable.
    std::vector<std::string> seen;

    // To be called before loading. The handlers keep a pointer to this object, so it has to stay
    // alive and in place while the document reads.
    void Install(TXGDDocXLSX& doc) {
        TCT_SheetData& data = doc.GetWorksheet().sheetData;
        data.OnReadRow = [this](TCT_Row& row) { seen.push_back("row " + std::to_string(row.r)); };
        data.row.OnReadCell = [this](TCT_Cell& c) {
            // Puts the type into the event as its text from the enumeration table, so the expected
            // strings show how an odd `t` was understood.
            std::string s = "cell " + c.r + " t=" + std::string(kST_CellType.Texts[c.t.Ordinal()]) + " v=" + c.V;
            // Added when an f tag was read, even if it is empty, so a formula without text can be
            // told from no formula.
            if (c.f.WasRead()) s += " f=" + c.f.Text;
            seen.push_back(s);
        };
    }
};

// A row is reported once its end is reached, after its cells, so a handler that needs the row
// number first can't get it from the row event. "S" matches the type s regardless of case, and the
// unknown "max" falls back to n. Row 2 has no cells and is still reported.
TEST(SmlWorksheet, CellsFireBeforeTheirRow) {
    TXGDDocXLSX doc;
    TGridEvents events;
    events.Install(doc);
    const auto reports = Load(doc,
                              "<worksheet " + kMain + "><sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"S\"><v>0</v></c>"
                              "<c r=\"B1\"><v>1.5</v></c><c r=\"C1\" t=\"max\"><v>2</v></c></row>"
                              "<row r=\"2\" ht=\"20\" customHeight=\"1\"/>"
                              "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>A1&amp;\"x\"</f><v>ax</v></c><c r=\"B3\" s=\"3\"/>"
                              "<extLst><ext uri=\"u\"><cx r=\"Z9\"/></ext></extLst></row></sheetData></worksheet>");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"cell A1 t=s v=0", "cell B1 t=n v=1.5", "cell C1 t=n v=2", "row 1",
                                                     "row 2", "cell A3 t=str v=ax f=A1&\"x\"", "cell B3 t=n v=",
                                                     "cell Z9 t=n v=", "row 3"}));
    // What an unknown element holds is offered to the row: a tag starting with "c" is a cell.
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Element \"extLst\"", "Row 0: Unknown Element \"ext\"",
                                                 "Row 0: Unknown Attribute \"uri\""}));
}

// Stores the cells of one document and feeds them into another, covering a shared formula's
// master, its follower, a plain formula and a cell with a style alone.
TEST(SmlWorksheet, CellsAndFormulasWrittenBack) {
    TXGDDocXLSX doc;
    TCT_Worksheet& ws = doc.GetWorksheet();
    struct TCellData {
        std::string r, v, f;
        TST_CellType t;
        int32_t s;
        bool formula;
        TST_CellFormulaType ft;
        std::string ref;
        int32_t si;
    };
    std::vector<TCellData> cells;
    ws.sheetData.row.OnReadCell = [&](TCT_Cell& c) {
        // Copies the fields, because they are needed after the load has moved on to other cells.
        cells.push_back({c.r, c.V, c.f.Text, c.t, c.s, c.f.WasRead(), c.f.t, c.f.ref, c.f.si});
    };
    Load(doc,
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>4</v></c>"
         "<c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"A3\"><f si=\"65535\">SUM(B1:B2)</f></c>"
         "<c r=\"B2\" s=\"3\"/></row></sheetData></worksheet>");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_TRUE(cells[0].formula);
    EXPECT_EQ(cells[0].ft, stcftShared);
    EXPECT_EQ(cells[0].ref, "A1:A3");
    EXPECT_EQ(cells[0].si, 0);
    EXPECT_EQ(cells[0].f, "B1*2");
    // A follower of a shared formula has no text of its own; the tag and the index 0 are what link
    // it to A1.
    EXPECT_TRUE(cells[1].formula);
    EXPECT_EQ(cells[1].si, 0);
    EXPECT_EQ(cells[1].f, "");
    // 65535 is the value for no shared index. It reads as a plain number but isn't written back,
    // which is why A3 ends up with a bare f tag.
    EXPECT_EQ(cells[2].si, 65535);
    // B2 comes after three formula cells and reports no formula, so the state of an earlier cell
    // doesn't leak into it.
    EXPECT_FALSE(cells[3].formula);
    EXPECT_EQ(cells[3].v, "");
    EXPECT_EQ(cells[3].s, 3);

    TXGDDocXLSX out;
    TCT_Worksheet& w = out.GetWorksheet();
    bool rowDone = false;
    std::size_t next = 0;
    // Supplies a single row. The first call fills it and sets rowDone, the second returns with
    // `more` untouched and ends the sheet data.
    w.sheetData.OnWriteRow = [&](TCT_Row& row, bool& more) {
        if (rowDone) return;
        row.Clear();
        row.r = 1;
        rowDone = more = true;
    };
    // Called for the cells of the current row until `next` reaches the end of the stored list.
    w.sheetData.row.OnWriteCell = [&](TCT_Cell& c, bool& more) {
        if (next == cells.size()) return;
        const TCellData& d = cells[next++];
        c.r = d.r;
        c.V = d.v;
        c.s = d.s;
        c.t = d.t;
        // Formula fields are touched for formula cells alone. B2 is expected without an f tag, so
        // nothing of A3's formula may remain in the cell handed over here.
        if (d.formula) {
            c.f.Text = d.f;
            c.f.t = d.ft;
            c.f.ref = d.ref;
            c.f.si = d.si;
        }
        more = true;
    };
    EXPECT_EQ(Body<TCT_Worksheet>(out),
              "<worksheet><sheetData><row r=\"1\" ><c r=\"A1\" ><f t=\"shared\" ref=\"A1:A3\" si=\"0\" >B1*2</f>"
              "<v>4</v></c><c r=\"A2\" ><f t=\"shared\" si=\"0\" /><v>6</v></c><c r=\"A3\" ><f>SUM(B1:B2)</f></c>"
              "<c r=\"B2\" s=\"3\" /></row></sheetData></worksheet>");
}

TEST(SmlWorksheet, EmptyPartsAndDefaults) {
    TXGDDocXLSX doc;
    TCT_Worksheet& ws = doc.GetWorksheet();
    // sheetData is written even when empty, as an open and close pair.
    EXPECT_EQ(Body<TCT_Worksheet>(doc), "<worksheet><sheetData></sheetData></worksheet>");

    // A row with nothing to write is skipped, its cells not asked for.
    int rows = 0;
    bool cellsAsked = false;
    ws.sheetData.OnWriteRow = [&](TCT_Row& row, bool& more) {
        row.Clear();
        // The first call leaves the row blank and it is skipped. The second raises `rows` to 2, so
        // the row gets number 7 and is written. On the third call `rows` is already 2, `more`
        // stays as it was and the rows end.
        if (rows++ < 2) more = true;
        if (rows == 2) row.r = 7;
    };
    // Supplies no cell. It is reached for row 7, which then comes out as a pair of tags with
    // nothing between them.
    ws.sheetData.row.OnWriteCell = [&](TCT_Cell&, bool&) { cellsAsked = true; };
    // Differs from the default of 8 and so brings the element into the output, together with a
    // defaultRowHeight of 0 that nobody set.
    ws.sheetFormatPr.baseColWidth = 10;
    EXPECT_EQ(Body<TCT_Worksheet>(doc),
              "<worksheet><sheetFormatPr baseColWidth=\"10\" defaultRowHeight=\"0\" /><sheetData><row r=\"7\" >"
              "</row></sheetData></worksheet>");
    EXPECT_TRUE(cellsAsked);
    doc.Root.Clear();
    EXPECT_EQ(ws.sheetFormatPr.baseColWidth, 8);
    // Clear has reset the values; the row handler is taken away separately, and the output is back
    // to that of a fresh sheet.
    ws.sheetData.OnWriteRow = nullptr;
    ws.dimension.ref = "";
    EXPECT_EQ(Body<TCT_Worksheet>(doc), "<worksheet><sheetData></sheetData></worksheet>");
}

// Column handlers sit on the document, not on a cols element, so one handler receives the columns
// of both elements in file order.
TEST(SmlWorksheet, ColumnsOfEveryColsElementReachTheDocument) {
    TXGDDocXLSX doc;
    std::vector<std::string> cols;
    doc.OnReadCol = [&](TCT_Col& c) { cols.push_back(std::to_string(c.min) + "-" + std::to_string(c.max)); };
    Load(doc,
         "<worksheet><cols><col min=\"1\" max=\"2\" width=\"9.5\"/></cols><cols><col min=\"3\" max=\"3\" hidden=\"1\"/>"
         "<col min=\"4\" max=\"9\"/></cols><sheetData/></worksheet>");
    EXPECT_EQ(cols, (std::vector<std::string>{"1-2", "3-3", "4-9"}));
    // The cols elements themselves are kept in a list, although their columns went to the handler.
    EXPECT_EQ(doc.GetWorksheet().cols.Count(), 2);

    TXGDDocXLSX out;
    // The columns supplied by the handler are written inside this element.
    out.GetWorksheet().cols.Add();
    int n = 0;
    out.OnWriteCol = [&](TCT_Col& c, bool& more) {
        // Columns 1 and 2 are supplied, and the third call finds n at 2 and stops. The second has
        // width 0, which is left out of its tag.
        if (n++ == 2) return;
        c.min = c.max = n;
        c.width = n == 1 ? 12.25 : 0;
        more = true;
    };
    EXPECT_EQ(Body<TCT_Worksheet>(out),
              "<worksheet><cols><col min=\"1\" max=\"1\" width=\"12.25\" /><col min=\"2\" max=\"2\" /></cols>"
              "<sheetData></sheetData></worksheet>");
}

// Streams both lists in each direction. When writing, the handler is first asked whether the
// element is wanted, which avoids an empty mergeCells or hyperlinks tag.
TEST(SmlWorksheet, MergedAreasAndHyperlinksStream) {
    TXGDDocXLSX doc;
    TCT_Worksheet& ws = doc.GetWorksheet();
    std::vector<std::string> merged, links;
    ws.mergeCells.OnReadMergeCell = [&](TCT_MergeCell& m) { merged.push_back(m.ref); };
    ws.hyperlinks.OnReadHyperlink = [&](TCT_Hyperlink& h) {
        links.push_back(h.ref + "|" + h.r_id + "|" + h.location + "|" + h.display);
    };
    Load(doc,
         "<worksheet xmlns:rel=\"" + kRel + "\"><sheetData/><mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/>"
         "<mergeCell ref=\"C3:D4\"/></mergeCells><hyperlinks><hyperlink ref=\"A1\" rel:id=\"rId1\" display=\"web\"/>"
         "<hyperlink ref=\"B2\" location=\"Sheet2!A1\"/></hyperlinks></worksheet>");
    EXPECT_EQ(merged, (std::vector<std::string>{"A1:B2", "C3:D4"}));
    // Fields missing in the markup are empty strings, hence the adjacent bars.
    EXPECT_EQ(links, (std::vector<std::string>{"A1|rId1||web", "B2||Sheet2!A1|"}));

    TXGDDocXLSX out;
    TCT_Worksheet& w = out.GetWorksheet();
    // Leaving `more` alone on the first question means that the whole element is left out.
    w.mergeCells.OnWriteMergeCell = [](TCT_MergeCell*, bool&) {};  // none
    w.hyperlinks.OnWriteHyperlink = [](TCT_Hyperlink*, bool&) {};
    EXPECT_EQ(Body<TCT_Worksheet>(out), "<worksheet><sheetData></sheetData></worksheet>");

    int n = 0;
    w.mergeCells.OnWriteMergeCell = [&](TCT_MergeCell* m, bool& more) {
        // A null pointer means there is no item to fill yet: the call asks whether there is
        // anything to write. A handler that used the pointer without this test would crash.
        if (!m) {
            more = true;
            return;
        }
        // Items A1, A2 and A3 are given as n goes from 0 to 3; the next call ends the list.
        if (n == 3) return;
        m->ref = "A" + std::to_string(++n);
        more = true;
    };
    int h = 0;
    w.hyperlinks.OnWriteHyperlink = [&](TCT_Hyperlink* link, bool& more) {
        if (!link) {
            more = true;
            return;
        }
        // The first item call sees h at 0 and supplies a link, the second sees 1 and stops.
        if (h++ == 1) return;
        // The ref is left unset and is written as an empty attribute.
        link->r_id = "rId9";
        more = true;
    };
    EXPECT_EQ(Body<TCT_Worksheet>(out),
              "<worksheet><sheetData></sheetData><mergeCells><mergeCell ref=\"A1\" /><mergeCell ref=\"A2\" />"
              "<mergeCell ref=\"A3\" /></mergeCells><hyperlinks><hyperlink ref=\"\" r:id=\"rId9\" /></hyperlinks>"
              "</worksheet>");
}

// countASubtotal and stdDevSubtotal, like showRowCol and hiddenRows, must each reach their own
// field. Every pair is set in one object and left out in the other, so a mix-up would show from
// both sides.
TEST(SmlWorksheet, ViewsKeepLookAlikeAttributesApart) {
    TXGDDocXLSX doc;
    Load(doc,
         "<worksheet><sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"B2\"/>"
         "<pivotSelection><pivotArea><references count=\"1\"><reference countASubtotal=\"1\"><x v=\"0\"/></reference>"
         "<reference stdDevSubtotal=\"1\"/></references></pivotArea></pivotSelection></sheetView></sheetViews>"
         "<sheetData/><customSheetViews><customSheetView guid=\"{G}\" showRowCol=\"0\"/><customSheetView "
         "guid=\"{H}\" hiddenRows=\"1\"/></customSheetViews></worksheet>");
    TCT_Worksheet& ws = doc.GetWorksheet();
    TCT_SheetView& view = *ws.sheetViews.sheetView.GetItems(0);
    TCT_PivotAreaReferences& refs = view.pivotSelection.GetItems(0)->pivotArea.references;
    EXPECT_TRUE(refs.reference.GetItems(0)->countASubtotal);
    EXPECT_FALSE(refs.reference.GetItems(0)->stdDevSubtotal);
    EXPECT_TRUE(refs.reference.GetItems(1)->stdDevSubtotal);
    EXPECT_FALSE(refs.reference.GetItems(1)->countASubtotal);
    // showRowCol is true unless stated and hiddenRows is false, so the two views test opposite
    // defaults.
    EXPECT_FALSE(ws.customSheetViews.customSheetView.GetItems(0)->showRowCol);
    EXPECT_FALSE(ws.customSheetViews.customSheetView.GetItems(0)->hiddenRows);
    EXPECT_TRUE(ws.customSheetViews.customSheetView.GetItems(1)->hiddenRows);
    EXPECT_TRUE(ws.customSheetViews.customSheetView.GetItems(1)->showRowCol);
    // Writing adds what the input lacked: the selection gets sqref "A1", and each customSheetView
    // gains a selection with that sqref.
    EXPECT_EQ(Body<TCT_Worksheet>(doc),
              "<worksheet><sheetViews><sheetView workbookViewId=\"0\" ><selection activeCell=\"B2\" sqref=\"A1\" />"
              "<pivotSelection><pivotArea><references count=\"1\" ><reference countASubtotal=\"1\" ><x v=\"0\" />"
              "</reference><reference stdDevSubtotal=\"1\" /></references></pivotArea></pivotSelection></sheetView>"
              "</sheetViews><sheetData></sheetData><customSheetViews><customSheetView guid=\"{G}\" showRowCol=\"0\" >"
              "<selection sqref=\"A1\" /></customSheetView><customSheetView guid=\"{H}\" hiddenRows=\"1\" >"
              "<selection sqref=\"A1\" /></customSheetView></customSheetViews></worksheet>");
}

// Covers protection, margins, page setup, header and breaks, including values that can't be read
// as given.
TEST(SmlWorksheet, LayoutAndProtection) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc,
                              "<worksheet><sheetData/><sheetProtection password=\"cbeb\" algorithmName=\"SHA-512\" "
                              "hashValue=\"q/9+w==\" saltValue=\"c2FsdA==\" spinCount=\"100000\" sheet=\"1\"/>"
                              "<protectedRanges><protectedRange password=\"1a\"/></protectedRanges>"
                              "<pageMargins left=\"0.5\"/><pageSetup orientation=\"LANDSCAPE\" scale=\"x\"/>"
                              "<headerFooter differentFirst=\"1\"><oddFooter>&amp;P</oddFooter><oddHeader/></headerFooter>"
                              "<rowBreaks count=\"5\"><brk id=\"3\" max=\"16383\" man=\"1\"/><brk/><brk id=\"9\"/></rowBreaks>"
                              "</worksheet>");
    // The unreadable scale "x" is accepted without a report, so a caller can't learn of it from
    // the error list.
    EXPECT_TRUE(reports.empty()) << reports.front();
    TCT_Worksheet& ws = doc.GetWorksheet();
    EXPECT_EQ(ws.sheetProtection.password, 0xCBEB);
    EXPECT_EQ(ws.pageSetup.orientation, stoLandscape);
    // The bad text becomes 0, not the default. That is why scale="0" appears in the output.
    EXPECT_EQ(ws.pageSetup.scale, 0);
    // One margin in the input is enough for all six to be written. The rowBreaks count is taken
    // from the entries, so the 5 in the input becomes 3, with the bare brk included. The empty
    // oddHeader disappears, and the range password "1a" is padded to "001A".
    EXPECT_EQ(Body<TCT_Worksheet>(doc),
              "<worksheet><sheetData></sheetData><sheetProtection password=\"CBEB\" algorithmName=\"SHA-512\" "
              "hashValue=\"q/9+w==\" saltValue=\"c2FsdA==\" spinCount=\"100000\" sheet=\"1\" />"
              "<protectedRanges><protectedRange password=\"001A\" sqref=\"\" name=\"\" /></protectedRanges>"
              "<pageMargins left=\"0.5\" right=\"0\" top=\"0\" bottom=\"0\" header=\"0\" footer=\"0\" />"
              "<pageSetup scale=\"0\" orientation=\"landscape\" /><headerFooter differentFirst=\"1\" >"
              "<oddFooter>&amp;P</oddFooter></headerFooter><rowBreaks count=\"3\" ><brk id=\"3\" max=\"16383\" "
              "man=\"1\" /><brk/><brk id=\"9\" /></rowBreaks></worksheet>");
}

// Prefixes count by the namespace they are bound to, not by their spelling. Here x stands for the
// spreadsheet namespace, rel for relationships, and r for something unrelated.
TEST(SmlWorksheet, RelationshipIdsUnderAnyBoundPrefix) {
    TXGDDocXLSX doc;
    std::vector<std::string> links;
    TCT_Worksheet& ws = doc.GetWorksheet();
    ws.hyperlinks.OnReadHyperlink = [&](TCT_Hyperlink& h) { links.push_back(h.r_id); };
    const auto reports = Load(doc,
                              "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "xmlns:rel=\"" + kRel + "\" xmlns:r=\"urn:not-rel\"><x:sheetData/><x:hyperlinks>"
                              "<x:hyperlink ref=\"A1\" rel:id=\"rId1\"/></x:hyperlinks><x:pageSetup rel:id=\"rId2\"/>"
                              "<x:drawing xmlns:q=\"urn:q\" rel:id=\"rId3\"/><x:oleObjects><x:oleObject shapeId=\"1\" "
                              "rel:id=\"rId4\"/></x:oleObjects><x:controls><x:control shapeId=\"2\" rel:id=\"rId5\" "
                              "r:id=\"bad\"/></x:controls></x:worksheet>");
    EXPECT_EQ(links, std::vector<std::string>{"rId1"});
    EXPECT_EQ(ws.pageSetup.r_id, "rId2");
    EXPECT_EQ(ws.drawing.r_id, "rId3");
    EXPECT_EQ(ws.oleObjects.oleObject.GetItems(0)->r_id, "rId4");
    // The control also has r:id="bad". As r is bound elsewhere, that attribute is reported below
    // and doesn't overwrite the id read through rel.
    EXPECT_EQ(ws.controls.control.GetItems(0)->r_id, "rId5");
    // A declaration on an inner element is reported as an unknown attribute, yet the drawing's
    // rel:id beside it is still read.
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Attribute \"xmlns:q\"",
                                                 "Row 0: Unknown Attribute \"r:id\""}));

    // A root bound to another namespace reads into nothing.
    TXGDDocXLSX other;
    const auto otherReports = Load(other, "<y:worksheet xmlns:y=\"urn:y\"><y:sheetData/></y:worksheet>");
    // Guards front(), which must not be called on an empty list.
    ASSERT_FALSE(otherReports.empty());
    EXPECT_EQ(otherReports.front(), "Row 0: Unknown Element \"y:worksheet\"");
    EXPECT_FALSE(other.GetWorksheet().WasRead());
}

// Loads each root tag on its own and checks that its object, and no other root in the table, is
// marked as read.
TEST(SmlWorksheet, EachRootTagSelectsItsRoot) {
    // Pairs a tag with a question to the matching root object. A new root type needs an entry here
    // to be covered.
    const std::vector<std::pair<std::string, std::function<bool(TXGDDocXLSX&)>>> roots = {
        {"styleSheet", [](TXGDDocXLSX& d) { return d.GetStyleSheet().WasRead(); }},
        {"sst", [](TXGDDocXLSX& d) { return d.GetSst().WasRead(); }},
        {"workbook", [](TXGDDocXLSX& d) { return d.GetWorkbook().WasRead(); }},
        {"comments", [](TXGDDocXLSX& d) { return d.GetComments().WasRead(); }},
        {"table", [](TXGDDocXLSX& d) { return d.GetTable().WasRead(); }},
        {"chartsheet", [](TXGDDocXLSX& d) { return d.GetChartsheet().WasRead(); }},
        {"dialogsheet", [](TXGDDocXLSX& d) { return d.Root.dialogsheet.WasRead(); }},
        {"worksheet", [](TXGDDocXLSX& d) { return d.GetWorksheet().WasRead(); }},
    };
    for (const auto& [tag, read] : roots) {
        // A new document per tag, because a root read earlier would be counted among the others.
        TXGDDocXLSX doc;
        EXPECT_TRUE(Load(doc, "<" + tag + "/>").empty()) << tag;
        EXPECT_TRUE(read(doc)) << tag;
        int others = 0;
        // Adds 1 for each other root that claims to be read. It also shows that fetching a root
        // through its getter doesn't mark it as read.
        for (const auto& [otherTag, otherRead] : roots) others += otherTag != tag && otherRead(doc);
        EXPECT_EQ(others, 0) << tag;
    }
}

// Builds a chart sheet by code, saves it and loads the saved text into a second document.
TEST(SmlChartsheet, ReadAndWritten) {
    TXGDDocXLSX doc;
    TCT_Chartsheet& cs = doc.GetChartsheet();
    cs.drawing.r_id = "rId1";
    EXPECT_EQ(Body<TCT_Chartsheet>(doc), "<chartsheet><drawing r:id=\"rId1\" /></chartsheet>");
    // False differs from the default and therefore has to be written; true would be left out.
    cs.sheetPr.published = false;
    cs.sheetViews.sheetView.Add()->zoomScale = 150;
    // Written as "000A", four digits, and read back below as the same number.
    cs.sheetProtection.password = 0xA;
    EXPECT_EQ(Body<TCT_Chartsheet>(doc),
              "<chartsheet><sheetPr published=\"0\" /><sheetViews><sheetView zoomScale=\"150\" workbookViewId=\"0\" />"
              "</sheetViews><sheetProtection password=\"000A\" /><drawing r:id=\"rId1\" /></chartsheet>");
    TXGDDocXLSX back;
    // The saved text includes the XML declaration, so loading has to cope with a complete part.
    Load(back, Saved<TCT_Chartsheet>(doc));
    EXPECT_FALSE(back.GetChartsheet().sheetPr.published);
    EXPECT_EQ(back.GetChartsheet().sheetProtection.password, 0xA);
    // The saved root tag doesn't bind the prefix r, and r:id is recognised all the same.
    EXPECT_EQ(back.GetChartsheet().drawing.r_id, "rId1");
}

// Takes both kinds of external link through a round trip. The cells cover four types: b, e and str
// are stated, and n is implied.
TEST(SmlExternalLink, BookAndDdeLinksReadAndWrittenBack) {
    const std::string book =
        "<externalLink xmlns:r=\"" + kRel + "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"One\"/>"
        "<sheetName val=\"Two &amp; Co\"/></sheetNames><definedNames><definedName name=\"Rate\" refersTo=\"=One!$A$1\" "
        "sheetId=\"0\"/></definedNames><sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"b\"><v>1</v>"
        "</cell><cell r=\"B1\"><v>2.5</v></cell><cell r=\"C1\" t=\"e\"><v>#N/A</v></cell><cell r=\"D1\" t=\"str\">"
        "<v>x</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>";
    TXGDDocXLink doc;
    std::vector<std::string> reports;
    // Set before loading, so reports raised while reading are caught. The lambda refers to the
    // local list, which has to outlive the load.
    doc.Errors.SetOnError([&](TXgdPErrors& e) { reports.push_back(e.Text); });
    pkgtest::TBytesStream in(book);
    doc.LoadFromStream(in);
    EXPECT_TRUE(reports.empty()) << reports.front();
    TCT_ExternalBook& eb = doc.GetExternalLink().externalBook;
    EXPECT_EQ(eb.r_id, "rId1");
    EXPECT_EQ(eb.sheetNames.sheetName.GetItems(1)->val, "Two & Co");
    EXPECT_EQ(eb.definedNames.definedName.GetItems(0)->sheetId, 0);
    TCT_ExternalRow& row = *eb.sheetDataSet.sheetData.GetItems(0)->row.GetItems(0);
    ASSERT_EQ(row.cell.Count(), 4);
    EXPECT_EQ(row.cell.GetItems(0)->t, stctB);
    // B1 has no t attribute and reads as a number; the default type isn't written back either.
    EXPECT_EQ(row.cell.GetItems(1)->t, stctN);
    EXPECT_EQ(row.cell.GetItems(2)->v, "#N/A");
    EXPECT_EQ(row.cell.GetItems(3)->t, stctStr);
    pkgtest::TBytesStream out;
    doc.SaveToStream(out);
    std::string written(out.Bytes());
    // The writer's carriage returns are removed, leaving the line feed after the namespace
    // declaration, which the expected text includes.
    std::erase(written, '\r');
    EXPECT_EQ(written,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><externalLink xmlns:r=\"" + kRel +
                  "\"\n><externalBook r:id=\"rId1\" ><sheetNames><sheetName val=\"One\" /><sheetName val=\"Two &amp; Co\" />"
                  "</sheetNames><definedNames><definedName name=\"Rate\" refersTo=\"=One!$A$1\" sheetId=\"0\" />"
                  "</definedNames><sheetDataSet><sheetData sheetId=\"0\" ><row r=\"1\" ><cell r=\"A1\" t=\"b\" ><v>1</v>"
                  "</cell><cell r=\"B1\" ><v>2.5</v></cell><cell r=\"C1\" t=\"e\" ><v>#N/A</v></cell><cell r=\"D1\" "
                  "t=\"str\" ><v>x</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>");

    // The DDE form of the same root, without a namespace declaration.
    const std::string dde =
        "<externalLink><ddeLink ddeService=\"Excel\" ddeTopic=\"[b.xls]S\"><ddeItems><ddeItem name=\"R1C1\" advise=\"1\">"
        "<values rows=\"1\" cols=\"2\"><value t=\"n\"><val>3</val></value><value t=\"str\"><val>a</val></value>"
        "</values></ddeItem></ddeItems></ddeLink></externalLink>";
    TXGDDocXLink link;
    pkgtest::TBytesStream ddeIn(dde);
    link.LoadFromStream(ddeIn);
    TCT_DdeItem& item = *link.GetExternalLink().ddeLink.ddeItems.ddeItem.GetItems(0);
    EXPECT_TRUE(item.advise);
    // cols is 2 and is written back, while rows="1" equals its default and is dropped.
    EXPECT_EQ(item.values.cols, 2);
    EXPECT_EQ(item.values.value.GetItems(1)->t, stdvltStr);
    EXPECT_EQ(item.values.value.GetItems(1)->val, "a");
    pkgtest::TBytesStream ddeOut;
    link.SaveToStream(ddeOut);
    std::string ddeWritten(ddeOut.Bytes());
    std::erase(ddeWritten, '\r');
    // The first value loses its type n, the default, and keeps its content; str is written because
    // it differs.
    EXPECT_EQ(ddeWritten,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><externalLink><ddeLink ddeService=\"Excel\" "
              "ddeTopic=\"[b.xls]S\" ><ddeItems><ddeItem name=\"R1C1\" advise=\"1\" ><values cols=\"2\" ><value><val>3</val>"
              "</value><value t=\"str\" ><val>a</val></value></values></ddeItem></ddeItems></ddeLink></externalLink>");
}

}  // namespace
}  // namespace qm::xlsx
