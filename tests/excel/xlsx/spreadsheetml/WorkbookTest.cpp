/*
 * Tests the workbook root: its defaults, its sheets and references, its protection settings and
 * the fallback for unknown enumeration texts. Defined names aren't kept in a list here but pass
 * through handlers, one at a time, in both directions. Reading handlers therefore have to be set
 * before loading, and writing handlers before saving. Relationship ids are recognised by the
 * namespace their prefix is bound to, and passwords are numbers with a hexadecimal text form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/excel/xlsx/spreadsheetml/SmlTestUtil.h"

namespace qm::xlsx {
namespace {

using namespace smltest;

using smltest::kRel;

// calcPr is written even for an untouched workbook, because its calcId has a preset value that
// goes out regardless.
TEST(SmlWorkbook, FreshRootWritesTheCalculationIdOnly) {
    TXGDDocXLSX doc;
    EXPECT_EQ(Body<TCT_Workbook>(doc), "<workbook><calcPr calcId=\"125725\" /></workbook>");
}

// Collects the names while loading and feeds them back while saving, with one extra name added.
TEST(SmlWorkbook, DefinedNamesStreamBothWays) {
    TXGDDocXLSX doc;
    TCT_Workbook& wb = doc.GetWorkbook();
    struct TName {
        std::string name, text;
        int32_t sheet;
    };
    std::vector<TName> names;
    int groups = 0;
    // The values are copied out, since the handler gets a reference and the names are needed again
    // after loading.
    wb.definedNames.OnReadDefinedName = [&](TCT_DefinedName& n) { names.push_back({n.name, n.Text, n.localSheetId}); };
    wb.OnReadDefinedNames = [&](TCT_DefinedNames&) { ++groups; };
    Load(doc,
         "<workbook xmlns:r=\"" + kRel + "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
         "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">A!$A$1:$B$2</definedName>"
         "<definedName name=\"Empty\"/></definedNames><calcPr calcId=\"191029\" iterateDelta=\"0.001\"/></workbook>");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].text, "A!$A$1:$B$2");
    EXPECT_EQ(names[0].sheet, 0);
    EXPECT_EQ(names[1].text, "");
    // A missing localSheetId reads as -1, which keeps a workbook-wide name apart from one that
    // belongs to sheet 0.
    EXPECT_EQ(names[1].sheet, -1);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(wb.calcPr.iterateDelta, 0.001);

    std::size_t next = 0;
    bool asked = false;
    // Asked whether another definedNames element follows: the first call says yes, the second says
    // no, so one group is written.
    wb.OnWriteDefinedNames = [&](TCT_DefinedNames&, bool& more) {
        more = !asked;
        asked = true;
    };
    wb.definedNames.OnWriteDefinedName = [&](TCT_DefinedName& n, bool& more) {
        // Returning with `more` untouched ends the list. With two names read, calls 0 and 1 repeat
        // them, call 2 gives the formula and call 3 stops here.
        if (next == names.size() + 1) return;
        // Removes what n may still hold, so that a localSheetId or text can't carry over into the
        // next name.
        n.Clear();
        if (next < names.size()) {
            n.name = names[next].name;
            n.Text = names[next].text;
            n.localSheetId = names[next].sheet;
        } else {
            n.Text = "1+1";  // only a formula: written with an empty name
        }
        ++next;
        more = true;
    };
    // Drops the xmlns:r taken over from the input, so the expected root tag is bare. The r prefix
    // is still used for the sheet id.
    doc.Root.Namespaces.Clear();
    EXPECT_EQ(Body<TCT_Workbook>(doc),
              "<workbook><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\" /></sheets><definedNames>"
              "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\" >A!$A$1:$B$2</definedName>"
              "<definedName name=\"Empty\" /><definedName name=\"\" >1+1</definedName></definedNames>"
              "<calcPr calcId=\"191029\" iterateDelta=\"0.001\" /></workbook>");
}

// The prefix is "rel" here, not the usual "r", and externalReference has no prefix at all; both
// forms fill r_id without a report. "HIDDEN" shows that enumeration texts match regardless of
// case.
TEST(SmlWorkbook, SheetIdsUnderAnyPrefixBoundToRelationships) {
    TXGDDocXLSX doc;
    const auto reports = Load(doc,
                              "<workbook xmlns:rel=\"" + kRel + "\"><sheets><sheet name=\"One\" sheetId=\"1\" rel:id=\"rId1\"/>"
                              "<sheet name=\"Two\" sheetId=\"2\" state=\"HIDDEN\" rel:id=\"rId2\"/></sheets>"
                              "<externalReferences><externalReference id=\"rId3\"/></externalReferences>"
                              "<pivotCaches><pivotCache cacheId=\"5\" rel:id=\"rId4\"/></pivotCaches></workbook>");
    EXPECT_TRUE(reports.empty()) << reports.front();
    TCT_Workbook& wb = doc.GetWorkbook();
    EXPECT_EQ(wb.sheets.sheet.GetItems(0)->r_id, "rId1");
    EXPECT_EQ(wb.sheets.sheet.GetItems(1)->r_id, "rId2");
    EXPECT_EQ(wb.sheets.sheet.GetItems(1)->state, stssHidden);
    EXPECT_EQ(wb.externalReferences.externalReference.GetItems(0)->r_id, "rId3");
    EXPECT_EQ(wb.pivotCaches.pivotCache.GetItems(0)->r_id, "rId4");
}

// Passwords are read as hexadecimal numbers and written with four upper-case digits: "1a" becomes
// 0x1A and then "001A". Bare workbookView and fileRecoveryPr tags are kept as list entries.
TEST(SmlWorkbook, ProtectionPasswordsAndRecovery) {
    TXGDDocXLSX doc;
    Load(doc,
         "<workbook><fileSharing readOnlyRecommended=\"1\" reservationPassword=\"1a\" algorithmName=\"SHA-512\" "
         "hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\"/><workbookProtection workbookPassword=\"cbeb\" "
         "lockStructure=\"1\" workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"h\" workbookSaltValue=\"s\" "
         "workbookSpinCount=\"9\"/><bookViews><workbookView xWindow=\"10\"/><workbookView/></bookViews>"
         "<functionGroups builtInGroupCount=\"17\"/><fileRecoveryPr repairLoad=\"1\"/><fileRecoveryPr/></workbook>");
    TCT_Workbook& wb = doc.GetWorkbook();
    EXPECT_EQ(wb.fileSharing.reservationPassword, 0x1A);
    EXPECT_EQ(wb.workbookProtection.workbookPassword, 0xCBEB);
    EXPECT_EQ(Body<TCT_Workbook>(doc),
              "<workbook><fileSharing readOnlyRecommended=\"1\" reservationPassword=\"001A\" algorithmName=\"SHA-512\" "
              "hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\" /><workbookProtection "
              "workbookPassword=\"CBEB\" lockStructure=\"1\" workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"h\" "
              "workbookSaltValue=\"s\" workbookSpinCount=\"9\" /><bookViews><workbookView xWindow=\"10\" />"
              "<workbookView/></bookViews><functionGroups builtInGroupCount=\"17\" /><calcPr calcId=\"125725\" />"
              "<fileRecoveryPr repairLoad=\"1\" /><fileRecoveryPr/></workbook>");
    doc.Root.Clear();
    // Clear brings calcId back to its preset value, not to zero.
    EXPECT_EQ(wb.calcPr.calcId, 125725);
    EXPECT_EQ(wb.fileRecoveryPr.Count(), 0);
    EXPECT_EQ(wb.workbookProtection.workbookHashValue, "");
}

// "portrait" belongs to page orientation, whose constants share the sto prefix with showObjects.
// It must not match here, so showObjects falls back to all. An unknown calcMode reads as manual.
TEST(SmlWorkbook, SharedPrefixValuesStayWithTheirEnumeration) {
    TXGDDocXLSX doc;
    Load(doc,
         "<workbook><workbookPr showObjects=\"portrait\" updateLinks=\"ALWAYS\"/><calcPr calcMode=\"bogus\" "
         "refMode=\"r1c1\"/></workbook>");
    TCT_Workbook& wb = doc.GetWorkbook();
    EXPECT_EQ(wb.workbookPr.showObjects, stoAll);
    EXPECT_EQ(wb.workbookPr.updateLinks, stulAlways);
    EXPECT_EQ(wb.calcPr.calcMode, stcmManual);
    EXPECT_EQ(wb.calcPr.refMode, strmR1C1);
}

}  // namespace
}  // namespace qm::xlsx
