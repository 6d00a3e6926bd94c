/*
 * Checks the lists of cell rectangles, both for the large grid with A1 texts and for the BIFF
 * grid. An operation such as delete, clip, copy or move runs on a small list, and the whole list
 * is then compared as text. That text follows list order, so the tests also fix where cut pieces
 * and new areas end up. Plain lists may cut an area into pieces. The merged-cell lists,
 * TSolidCellAreas and TMergedCells, refuse an edit that would not leave a rectangle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "excel/base/XLSClasses.h"
#include "excel/model/XLSCellAreas.h"
#include "excel/model/XLSCellAreas97.h"
#include "foundation/Exception.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {


// "(c1,r1)-(c2,r2)" per area, in list order.
std::string Areas(const TBaseCellAreas97& list) {
    std::string s;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TCellArea97* a = list.GetItems(i);
        if (!s.empty()) s += ' ';
        s += "(" + std::to_string(a->Col1) + "," + std::to_string(a->Row1) + ")-(" + std::to_string(a->Col2) + "," +
             std::to_string(a->Row2) + ")";
    }
    return s;
}

}  // namespace

TEST(CellAreas, TextsAndLookups) {
    TCellAreas areas;
    areas.SetAsString("A1:B2 D4");
    ASSERT_EQ(areas.Count(), 2);
    EXPECT_EQ(areas.GetAsString(), "A1:B2 D4");
    // Whole columns and rows are filled out to the sheet limits, so A:B ends at row 1048576 and
    // 3:3 at column XFD. The sheet name and the extra space leave no trace in the text.
    areas.SetAsString("Sheet1!A:B  3:3");
    EXPECT_EQ(areas.GetAsString(), "A1:B1048576 A3:XFD3");
    EXPECT_EQ(TCellAreas().GetAsString(), "");

    areas.SetAsString("B2:D4");
    // Positions are zero-based with the column first, so B2:D4 covers 1 to 3 both ways.
    // CellInAreas counts the edge and returns the area's index or -1, while CellInside wants a
    // cell strictly within the edge.
    EXPECT_EQ(areas.CellInAreas(1, 1), 0);  // on the edge
    EXPECT_EQ(areas.CellInAreas(4, 4), -1);
    EXPECT_FALSE(areas.GetItems(0)->CellInside(1, 1));
    EXPECT_TRUE(areas.GetItems(0)->CellInside(2, 2));
    EXPECT_EQ(areas.Find(1, 1, 3, 3), 0);
    EXPECT_TRUE(areas.Intersects(3, 3, 9, 9));
    // Column 4 is E, the first one to the right of B2:D4.
    EXPECT_FALSE(areas.Intersects(4, 0, 9, 9));
    EXPECT_THROW(areas.GetItems(1), EListError);

    TCellRefs refs;
    EXPECT_EQ(refs.AddText("C7"), 0);
    EXPECT_EQ(refs.GetItems(0)->Col, 2);
    EXPECT_EQ(refs.GetItems(0)->GetRefText(), "C7");
}

TEST(CellAreas, RectangleArithmetic) {
    TCellAreas areas;
    areas.Add(0, 0, 3, 3);  // A1:D4
    TXLSCellAreaRec pieces[4];
    // Cutting B2:C3 out of A1:D4 leaves at most four pieces: the strips above and below in full
    // width, then the left and right parts in the rows of the hole. The pieces therefore never
    // overlap.
    ASSERT_EQ(areas.Subtract(0, XssUtils::SetArea(1, 1, 2, 2), pieces), 4);
    const char* expected[] = {"A1:D1", "A4:D4", "A2:A3", "D2:D3"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(XssUtils::AreaToRefStr(pieces[i]), expected[i]);

    TCellAreas merge;
    merge.SetAsString("A1:A3");
    // Merge succeeds when the union is itself a rectangle. A3:A5 overlaps A1:A3 and extends it,
    // B1:B2 beside A1:A5 would leave a corner out, and an area already inside changes nothing.
    EXPECT_TRUE(merge.Merge(0, 2, 0, 4));  // A3:A5
    EXPECT_EQ(merge.GetAsString(), "A1:A5");
    EXPECT_FALSE(merge.Merge(1, 0, 1, 1));  // B1:B2
    EXPECT_TRUE(merge.Merge(0, 1, 0, 2));   // inside
    EXPECT_EQ(merge.GetAsString(), "A1:A5");

    int32_t c1 = -5, r1 = 0, c2 = 3, r2 = 2;
    // The corners are clipped in place. The result is false when nothing is left on the sheet, as
    // with column 16384, the first one past XFD.
    EXPECT_TRUE(TBaseCellAreas::ClipToSheet(c1, r1, c2, r2));
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 3);
    c1 = 16384, c2 = 16400;
    EXPECT_FALSE(TBaseCellAreas::ClipToSheet(c1, r1, c2, r2));
}

TEST(CellAreas, OverlappingAreasAreCutAndMoved) {
    TCellAreas areas;
    areas.SetAsString("A1:C3");
    // The middle cell goes and the pieces come back in the order top, bottom, left, right.
    areas.DeleteAreas(1, 1, 1, 1);
    EXPECT_EQ(areas.GetAsString(), "A1:C1 A3:C3 A2 C2");
    areas.SetAsString("A1:C3 E5");
    EXPECT_EQ(areas.ApplyArea(1, 1, 9, 9)->GetRefText(), "E5");
    EXPECT_EQ(areas.GetAsString(), "B2:C3 E5");
    // Two columns to the left, B2:C3 would cover columns -1 to 0, so A2:A3 is what remains of it.
    // The next move pushes both areas off the sheet, and they leave the list.
    areas.Move(-2, 0);
    EXPECT_EQ(areas.GetAsString(), "A2:A3 C5");
    areas.Move(-5, 0);
    EXPECT_EQ(areas.Count(), 0);

    areas.SetAsString("A1:A2");
    areas.CopyAreas(0, 0, 0, 1, 0, 2);  // lands right below: absorbed
    EXPECT_EQ(areas.GetAsString(), "A1:A4");
    areas.SetAsString("A1:B2 D1:D9");
    // Widening comes before cutting: the copy joins A1:B2, and D1:D9 is left as it was. In the
    // next case no area can take the copy in, so D1:D9 is split and the copy goes to the end of
    // the list.
    areas.CopyAreas(0, 0, 1, 1, 2, 0);  // onto C1:D2, beside A1:B2: widens it
    EXPECT_EQ(areas.GetAsString(), "A1:D2 D1:D9");
    areas.SetAsString("A1:B2 D1:D9");
    areas.CopyAreas(0, 0, 1, 1, 2, 5);  // onto C6:D7, cut out of D1:D9 first
    EXPECT_EQ(areas.GetAsString(), "A1:B2 D1:D5 D8:D9 C6:D7");
    areas.SetAsString("A1:B2");
    areas.MoveAreas(0, 0, 0, 1, 5, 0);
    EXPECT_EQ(areas.GetAsString(), "B1:B2 F1:F2");
}

TEST(CellAreas, MergedCellsAreNeverCutApart) {
    TSolidCellAreas merged;
    merged.SetAsString("A1:C3");
    EXPECT_EQ(What([&] { merged.DeleteAreas(1, 1, 1, 1); }), "Can not change part of a merged cell");
    // Removing the full top row still leaves a rectangle, so a merged area may shrink this way.
    merged.DeleteAreas(0, 0, 2, 0);
    EXPECT_EQ(merged.GetAsString(), "A2:C3");
    merged.DeleteAreas(0, 0, 5, 5);
    EXPECT_EQ(merged.Count(), 0);

    merged.SetAsString("A1:C3 H8:H9");
    // A merged area that the new one touches is absorbed, not clipped: A1:C3 and B2:E5 become
    // A1:E5, which goes to the end of the list.
    EXPECT_EQ(merged.ApplyArea(1, 1, 4, 4)->GetRefText(), "A1:E5");
    EXPECT_EQ(merged.GetAsString(), "H8:H9 A1:E5");
    EXPECT_EQ(What([&] { merged.Move(1, 1); }), "TSolidCellAreas.Move not implemented");

    merged.SetAsString("B2:C3");
    // One row down the copy would be B3:C4, which shares row 3 with its source. The copy is then
    // skipped and CopyRefused is set instead of an exception; the next successful copy clears the
    // flag.
    merged.CopyAreas(0, 0, 9, 9, 0, 1);  // would overlap itself
    EXPECT_TRUE(merged.CopyRefused);
    EXPECT_EQ(merged.Count(), 1);
    merged.CopyAreas(0, 0, 9, 9, 5, 0);
    EXPECT_FALSE(merged.CopyRefused);
    EXPECT_EQ(merged.GetAsString(), "B2:C3 G2:H3");

    merged.SetAsString("B2:D4");
    // The rectangle starts at C3, inside B2:D4. The error must come before any change, which the
    // unchanged text afterwards confirms.
    EXPECT_EQ(What([&] { merged.MoveAreas(2, 2, 9, 9, 1, 0); }), "Can not change part of a merged cell");
    EXPECT_EQ(merged.GetAsString(), "B2:D4");
    merged.MoveAreas(0, 0, 9, 9, 2, 1);
    EXPECT_EQ(merged.GetAsString(), "D3:F5");
}

TEST(CellAreas97, OperationsOnTheBiffGrid) {
    struct Case {
        const char* name;
        std::function<void(TBaseCellAreas97&)> run;
        const char* areas;
        const char* error;
    } cases[] = {
        {"delete a cell from the middle",
         [](TBaseCellAreas97& l) {
             // Arguments are column, row, column, row, zero-based. The cases below clip to this
             // grid's last column, 255: columns 250 to 254 moved by 3 end up as 253 to 255.
             l.AddArea(0, 0, 2, 2);
             l.Delete(1, 1, 1, 1);
         },
         "(0,0)-(2,0) (0,2)-(2,2) (0,1)-(0,1) (2,1)-(2,1)", ""},
        {"clip",
         [](TBaseCellAreas97& l) {
             l.AddArea(0, 0, 3, 3);
             l.AddArea(5, 5, 6, 6);
             l.Clip(0, 0, 1, 1);
         },
         "(0,0)-(1,1)", ""},
        {"move left, clipped",
         [](TBaseCellAreas97& l) {
             l.AddArea(0, 0, 3, 3);
             l.AddArea(0, 0, 0, 3);
             l.Move(-1, 0);
         },
         "(0,0)-(2,3)", ""},
        {"move beyond the last column",
         [](TBaseCellAreas97& l) {
             l.AddArea(250, 0, 254, 0);
             l.Move(3, 0);
         },
         "(253,0)-(255,0)", ""},
        {"copy next to an area of the same columns widens it",
         [](TBaseCellAreas97& l) {
             l.AddArea(0, 0, 1, 1);
             l.CopyArea(0, 0, 1, 1, 0, 2);
         },
         "(0,0)-(1,3)", ""},
        {"move the part inside the rectangle",
         [](TBaseCellAreas97& l) {
             l.AddArea(0, 0, 1, 1);
             l.MoveArea(0, 0, 0, 1, 5, 0);
         },
         "(1,0)-(1,1) (5,0)-(5,1)", ""},
    };
    for (const Case& c : cases) {
        TCellAreas97 list;
        c.run(list);
        EXPECT_EQ(Areas(list), c.areas) << c.name;
    }

    struct SolidCase {
        const char* name;
        std::function<void(TMergedCells&)> run;
        const char* areas;
        const char* error;
    } solid[] = {
        {"delete through the middle", [](TMergedCells& l) { l.Delete(1, 1, 1, 1); }, "(0,0)-(2,2)",
         "Can not change part of a merged cell"},
        {"delete covering it", [](TMergedCells& l) { l.Delete(0, 0, 5, 5); }, "", ""},
        {"delete a whole edge", [](TMergedCells& l) { l.Delete(0, 0, 9, 0); }, "(0,1)-(2,2)", ""},
        {"move with a corner inside", [](TMergedCells& l) { l.MoveArea(1, 1, 9, 9, 1, 0); }, "(0,0)-(2,2)",
         "Can not change part of a merged cell"},
        {"move whole blocks", [](TMergedCells& l) { l.MoveArea(0, 0, 9, 9, 3, 2); }, "(3,2)-(5,4)", ""},
        {"move", [](TMergedCells& l) { l.Move(-1, 0); }, "(0,0)-(2,2)", "TSolidCellAreas.Move not implemented"},
        {"copy whole touched blocks", [](TMergedCells& l) { l.CopyArea(1, 1, 1, 1, 0, 10); },
         "(0,0)-(2,2) (0,10)-(2,12)", ""},
        {"clip does nothing", [](TMergedCells& l) { l.Clip(0, 0, 0, 0); }, "(0,0)-(2,2)", ""},
    };
    for (const SolidCase& c : solid) {
        TMergedCells list;
        // Each case starts from one block of three by three cells. Where an error is expected, the
        // block must come through unchanged. CopyArea takes along a whole block that it merely
        // touches, while Delete and MoveArea refuse one they cover in part.
        list.AddArea(0, 0, 2, 2);
        EXPECT_EQ(What([&] { c.run(list); }), c.error) << c.name;
        EXPECT_EQ(Areas(list), c.areas) << c.name;
    }
}

TEST(CellAreas97, BoundsIdsAndRecords) {
    TCellAreas97 list;
    // An empty list gives the start values of a minimum and maximum search, not a valid area, so
    // callers have to check for it.
    const TXLSCellAreaRec empty = list.GetBounds();
    EXPECT_EQ(empty.Row1, 2147483647);
    EXPECT_EQ(empty.Col1, 2147483647);
    EXPECT_EQ(empty.Row2, 0);
    EXPECT_EQ(empty.Col2, 0);

    // The record holds little-endian 16-bit values with both rows before both columns, unlike
    // AddArea, which takes column and row in turn.
    const std::uint8_t ref8[] = {2, 0, 9, 0, 1, 0, 3, 0};  // rows 2..9, columns 1..3
    list.AddRef8(ref8);
    // The columns are given in reverse and stay that way until Normalize swaps them.
    list.AddArea(5, 0, 4, 1);
    EXPECT_EQ(Areas(list), "(1,2)-(3,9) (5,0)-(4,1)");
    list.Normalize();
    EXPECT_EQ(Areas(list), "(1,2)-(3,9) (4,0)-(5,1)");
    const TXLSCellAreaRec b = list.GetBounds();
    EXPECT_EQ(b, XssUtils::SetArea(1, 0, 5, 9));

    EXPECT_EQ(list.GetItems(0)->Id, 0);
    EXPECT_EQ(list.GetItems(1)->Id, 1);
    list.DeleteItem(0);
    EXPECT_EQ(list.AddArea(0, 0, 0, 0)->Id, 2);  // never reused
    TCellAreas97 copy;
    copy.Assign(list);
    EXPECT_EQ(Areas(copy), Areas(list));
    // The list's second area has Id 2, but the copy numbers its areas afresh from 0.
    EXPECT_EQ(copy.GetItems(1)->Id, 1);
    EXPECT_TRUE(list.Intersects(5, 1, 9, 9));
    EXPECT_FALSE(list.GetItems(0)->ContainsInside(4, 0));
}
