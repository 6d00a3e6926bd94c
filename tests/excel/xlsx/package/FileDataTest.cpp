/*
 * These tests save and load whole workbook packages through the file data object, which carries
 * the parts of a package that the cell code does not interpret. One helper writes a one-sheet
 * workbook in the order the object needs, another reads a package and keeps its unread parts, and
 * the tests then look inside the resulting archives. The same object is used for reading and later
 * for saving, so kept parts travel from one to the other until Clear drops them. A last test
 * covers the lists of pivot cache definitions and pivot tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "excel/base/XLSFileStreams.h"
#include "excel/xlsx/package/XssFileData.h"
#include "tests/excel/xlsx/package/OpcTestUtil.h"

namespace qm {
namespace {

using namespace pkgtest;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The r:id here must equal the relationship id that the package gives the first worksheet, and the
// Python check opens the sheet by the name Data.
const char* const kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// Gives the reader a text, a fraction, a negative number, an escaped ampersand and a two-byte
// UTF-8 letter, all of which must come back from openpyxl unchanged.
const char* const kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\"><v>1.5</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>caf\xC3\xA9 &amp; co</t></is></c><c r=\"B2\"><v>-3</v></c></row>"
    "</sheetData></worksheet>";
// Each list has a single entry, so the index 0 used throughout points at something that exists.
const char* const kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Writes a workbook of one sheet through the file data, as the OOXML writer does.
void WriteWorkbook(TXssFileData& data, TStream& out) {
    // BeginWrite comes before the package is used and EndWrite comes last. Theme and core
    // properties are not written here, yet they are in the archive, because the file data adds
    // them itself.
    data.BeginWrite(out);
    TOPC_XLSX& pkg = data.Package();
    // The workbook item is created first because the sheet hangs on it, but its text is written
    // last, after the sheet and the styles.
    TOPCItem* wb = pkg.AddWorkbook();
    TOPCItem* sheet = pkg.AddWorksheet(1);  // rId1, as the workbook part says
    Write(pkg, *sheet, kSheet);
    // Sheet numbers count from 0 here, while AddWorksheet takes 1 for the same sheet. The parts
    // are attached to the item of the sheet just written.
    data.WriteSheetParts(0, *sheet);
    data.WriteSheetParts(5, *sheet);  // no such sheet: nothing
    Write(pkg, *pkg.AddStyles(), kStyles);
    Write(pkg, *wb, kWorkbook);
    data.EndWrite();
}

TEST(FileData, NewWorkbookOpensInOpenpyxl) {
    TXssFileData data;
    TTempFile file("", ".xlsx");
    {
        // Commit and the end of this scope both come before the file is read back below.
        TSafeFileWriteStream out(file.Path());
        WriteWorkbook(data, out);
        out.Commit();
    }
    const std::string archive = ReadFileBytes(file.Path());
    // Nothing was read into this object, so the theme must be the built-in one, byte for byte.
    EXPECT_EQ(MemberText(archive, "xl/theme/theme1.xml"), TXssFileData::DefaultTheme());
    const std::string core = MemberText(archive, "docProps/core.xml");
    // The creation time of a new book is a fixed value, not the clock, so the output can be
    // compared exactly. The blank before the closing bracket is how the writer ends a tag with
    // attributes.
    EXPECT_TRUE(Contains(core, "<dcterms:created xsi:type=\"dcterms:W3CDTF\" >2000-01-01T12:00:00Z</dcterms:created>"));
    // The copied defaults save exactly as their text parsed afresh.
    TXgdSimpleDOM parsed;
    parsed.LoadFromString(TXssFileData::DefaultCoreProperties());
    TBytesStream saved;
    parsed.SaveToStream(saved);
    EXPECT_EQ(core, saved.Bytes());
    // The font names are spelled as UTF-8 bytes, so the comparison does not depend on the encoding
    // in which the source is compiled.
    EXPECT_TRUE(Contains(TXssFileData::DefaultTheme(), "<a:font script=\"Jpan\" typeface=\"\xEF\xBC\xAD\xEF\xBC\xB3 "
                                                       "\xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\"/>"));
    EXPECT_TRUE(Contains(TXssFileData::DefaultTheme(), "typeface=\"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94\""));

    // testzip returns None when each member's CRC matches, which is the first line expected. The
    // load after it shows that another program accepts the sheet, the theme and the creation date.
    const auto result = RunPython(
        "import sys, zipfile, openpyxl\n"
        "print(zipfile.ZipFile(sys.argv[1]).testzip())\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb['Data']\n"
        "print([[c.value for c in row] for row in ws.iter_rows()])\n"
        "print(wb.loaded_theme is not None, wb.properties.created)\n",
        file.Path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "None\n[['Name', 1.5], ['caf\xC3\xA9 & co', -3]]\nTrue 2000-01-01 12:00:00\n");
}

// A package as a spreadsheet program writes it, with parts this engine does not interpret.
std::string RichPackage() {
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string P = "http://schemas.openxmlformats.org/package/2006/relationships/";
    // Targets are relative to the folder of the part that owns them: ../customXml/item1.xml seen
    // from xl/workbook.xml is customXml/item1.xml, and itemProps1.xml seen from there lies beside
    // it. The custom XML thus hangs two relationships deep, which shows whether keeping a part
    // also keeps what it refers to.
    return ZipOf({
        {"[Content_Types].xml",
         TypesXml("<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-"
                  "officedocument.theme+xml\"/><Override PartName=\"/customXml/itemProps1.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.customXmlProperties+xml\"/>")},
        {"_rels/.rels", RelsXml({{"rId1", R + "officeDocument", "xl/workbook.xml"},
                                 {"rId2", R + "extended-properties", "docProps/app.xml"},
                                 {"rId3", P + "metadata/core-properties", "docProps/core.xml"}})},
        {"docProps/app.xml", "<Properties/>"},
        {"docProps/core.xml",
         "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:creator>Ann</dc:creator></cp:coreProperties>"},
        {"xl/workbook.xml", kWorkbook},
        {"xl/_rels/workbook.xml.rels", RelsXml({{"rId1", R + "worksheet", "worksheets/sheet1.xml"},
                                                {"rId2", R + "theme", "theme/theme1.xml"},
                                                {"rId3", R + "customXml", "../customXml/item1.xml"},
                                                {"rId4", R + "calcChain", "calcChain.xml"}})},
        {"xl/theme/theme1.xml", "<a:theme name=\"Mine\"/>"},
        {"xl/calcChain.xml", "<calcChain/>"},
        {"customXml/item1.xml", "<b:Sources/>"},
        {"customXml/_rels/item1.xml.rels", RelsXml({{"rId1", R + "customXmlProps", "itemProps1.xml"}})},
        {"customXml/itemProps1.xml", "<ds:datastoreItem/>"},
        {"xl/worksheets/sheet1.xml", kSheet},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         RelsXml({{"rId1", R + "table", "../tables/table1.xml"},
                  {"rId2", R + "printerSettings", "../printerSettings/printerSettings1.bin"},
                  {"rId3", R + "comments", "../comments1.xml"}})},
        {"xl/tables/table1.xml", "<table/>"},
        {"xl/printerSettings/printerSettings1.bin", "bin"},
        {"xl/comments1.xml", "<comments/>"},
    });
}

// Reads the package as the OOXML reader does: the workbook, the sheet, nothing else.
void ReadWorkbook(TXssFileData& data, TStream& in, bool registerSheet = true) {
    // The order matters: a sheet's id is registered before the sheet is opened, and
    // SaveUnreadParts runs after the wanted parts were opened but before Close, while the archive
    // can still be read.
    data.BeginRead(in);
    TOPC_XLSX& pkg = data.Package();
    pkg.OpenWorkbook();
    // The first id registered becomes sheet 0, the number under which its parts are later asked
    // for.
    if (registerSheet) data.AddSheetId("rId1");
    pkg.OpenWorksheet("rId1");
    pkg.CloseSheet();
    // The packages read here have no styles part, and opening it must pass without an error.
    pkg.OpenStyles();
    data.SaveUnreadParts();
    pkg.Close();
}

TEST(FileData, UnreadPartsAreWrittenBack) {
    TXssFileData data;
    TBytesStream in(RichPackage());
    ReadWorkbook(data, in);
    // ASSERT, because the result is null for an unknown sheet and is followed right below.
    ASSERT_NE(data.SheetParts(0), nullptr);
    EXPECT_EQ(data.SheetParts(0)->Tables.Count(), 1);
    EXPECT_EQ(data.SheetParts(0)->Others.Count(), 1);  // comments; printer settings are not kept
    EXPECT_EQ(data.WorkbookParts().Count(), 2);         // theme and custom XML; not the calculation chain
    EXPECT_EQ(data.CoreProperties().Root().FindPath("cp:coreProperties/dc:creator", true)->Text, "Ann");

    // Saved twice through the same object: both times with the kept parts.
    for (int round = 0; round < 2; ++round) {
        TBytesStream out;
        // Saving must leave the kept parts in the object, or the second round would find them
        // gone.
        WriteWorkbook(data, out);
        const std::string archive(out.Bytes());
        const auto names = NamesOf(archive);
        auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
        EXPECT_TRUE(has("customXml/item1.xml") && has("customXml/itemProps1.xml") && has("xl/tables/table1.xml") &&
                    has("xl/comments1.xml"));
        // A member named itemProps1.xml at the top level would mean that the relative target was
        // resolved against the package root instead of the customXml folder.
        EXPECT_FALSE(has("xl/calcChain.xml") || has("docProps/app.xml") || has("itemProps1.xml") ||
                     has("xl/printerSettings/printerSettings1.bin"));
        EXPECT_EQ(MemberText(archive, "xl/theme/theme1.xml"), "<a:theme name=\"Mine\"/>");
        // Targets are written relative to their owner again: a bare name within the same folder, a
        // leading ../ from xl to customXml.
        EXPECT_TRUE(Contains(MemberText(archive, "customXml/_rels/item1.xml.rels"), "Target=\"itemProps1.xml\" "));
        EXPECT_TRUE(Contains(MemberText(archive, "xl/_rels/workbook.xml.rels"), "Target=\"../customXml/item1.xml\""));
        // Other kept parts of a sheet before its tables.
        const std::string sheetRels = MemberText(archive, "xl/worksheets/_rels/sheet1.xml.rels");
        EXPECT_LT(sheetRels.find("comments1.xml"), sheetRels.find("table1.xml"));
        EXPECT_TRUE(Contains(MemberText(archive, "docProps/core.xml"), "<dc:creator>Ann</dc:creator>"));
        // The part's own content type must come along, since the extension alone does not tell it.
        EXPECT_TRUE(Contains(MemberText(archive, "[Content_Types].xml"), "PartName=\"/customXml/itemProps1.xml\""));
    }

    // Clear forgets the kept parts and the sheets and puts the default core properties back, so
    // Ann is gone from the creator field.
    data.Clear();
    EXPECT_EQ(data.WorkbookParts().Count(), 0);
    EXPECT_EQ(data.SheetParts(0), nullptr);
    TXgdDOMNode* creator = data.CoreProperties().Root().FindPath("cp:coreProperties/dc:creator", true);
    EXPECT_EQ(creator->Text, "");
    // Every book gets its own copy of the defaults: a change to one reaches no other.
    creator->Text = "Bob";
    TXssFileData other;
    EXPECT_EQ(other.CoreProperties().Root().FindPath("cp:coreProperties/dc:creator", true)->Text, "");
    // The lookup is made again after this call rather than through the earlier pointer, since
    // Clear replaces the content that the node belonged to.
    data.Clear();
    EXPECT_EQ(data.CoreProperties().Root().FindPath("cp:coreProperties/dc:creator", true)->Text, "");
}

TEST(FileData, SheetPartsNeedTheirSheet) {
    TXssFileData data;
    TBytesStream in(RichPackage());
    // Without the registered id there is no sheet to attach the table and comments to, and reading
    // stops with an error instead of dropping them.
    EXPECT_EQ(ErrorOf([&] { ReadWorkbook(data, in, false); }), "Unknown OPC sheet id \"rId1\"");
}

TEST(FileData, NoPartLeavesThePackage) {
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The targets try parent folders, a drive letter, backslashes and a network path. From xl,
    // ../../up.xml leads one level above the root, and the archive really has a member ../up.xml,
    // so that part is not left out merely for being absent. The type x is unknown for kept.xml
    // too, so its type is no reason to drop a part.
    TBytesStream in(ZipOf({
        {"[Content_Types].xml", TypesXml()},
        {"_rels/.rels", RelsXml({{"rId1", R + "officeDocument", "xl/workbook.xml"},
                                 {"rId2", "x", "../../etc/passwd"},
                                 {"rId3", "x", "C:/evil.xml"}})},
        {"xl/workbook.xml", kWorkbook},
        {"xl/_rels/workbook.xml.rels", RelsXml({{"rId1", R + "worksheet", "worksheets/sheet1.xml"},
                                                {"rId2", "x", "../../up.xml"},
                                                {"rId3", "x", "a\\..\\..\\b.xml"},
                                                {"rId4", "x", "//srv/share/c.xml"},
                                                {"rId5", "x", "kept.xml"}})},
        {"xl/worksheets/sheet1.xml", kSheet},
        {"../up.xml", "<outside/>"},
        {"xl/kept.xml", "<inside/>"},
    }));
    TXssFileData data;
    ReadWorkbook(data, in);
    EXPECT_EQ(data.WorkbookParts().Count(), 1);  // kept.xml only
    TBytesStream out;
    WriteWorkbook(data, out);
    // Checked on the saved member names, so a part that slipped through under a shortened name
    // such as up.xml is noticed as well.
    for (const std::string& name : NamesOf(out.Bytes()))
        EXPECT_TRUE(name.find("..") == std::string::npos && name.find(':') == std::string::npos &&
                    name.find("up.xml") == std::string::npos && name.find("passwd") == std::string::npos)
            << name;
    EXPECT_EQ(MemberText(out.Bytes(), "xl/kept.xml"), "<inside/>");
}

TEST(FileData, PivotHolders) {
    // Declared before the tables, and so destroyed after them, since a table only points to its
    // definition.
    TXLSPivotCacheDefinitions definitions;
    TXLSPivotCacheDefinition* a = definitions.Add();
    TXLSPivotCacheDefinition* b = definitions.Add();
    a->CacheId = 5;
    b->CacheId = 7;
    EXPECT_EQ(b->Index, 1);
    // The search goes by CacheId, not by position: 7 finds the entry whose Index is 1, and an id
    // that no entry has gives null.
    EXPECT_EQ(definitions.FindByCacheId(7), b);
    EXPECT_EQ(definitions.FindByCacheId(6), nullptr);
    // The use count is raised by this explicit call.
    b->AddReference();
    EXPECT_EQ(b->UseCount, 1);
    TXLSPivotTables tables;
    tables.Add()->CacheDefinition = b;
    EXPECT_EQ(tables.GetItems(0)->CacheDefinition, b);
    // The list holds one table, so index 1 is the first one outside it and raises an error rather
    // than returning null.
    EXPECT_EQ(ErrorOf([&] { tables.GetItems(1); }), "List index out of bounds (1)");
}

}  // namespace
}  // namespace qm
