/*
 * Checks the cell store of a worksheet, from the bytes of a row up to whole sheets. Cells are
 * added or changed through TXLSCellMMU and read back through FindCellRef, FindCell or the
 * iterator. Formulas pass through one helper object that the store owns: it is filled, stored, and
 * filled again by LoadFormula. Cells and rows hold counted uses of formats, and text cells hold
 * counted references to strings in the shared table, so several tests check those counts after
 * changes and after refused calls.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssDataSST.h"
#include "foundation/Exception.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {

// The members are built in the order declared, and the order matters: the string table takes the
// style sheet, and the cells take both. The constructor adds formats so that the tests can use
// indexes up to 8.
struct Sheet {
    Sheet() {
        for (int i = 0; i < 9; ++i) styles.SetXFDefaults(*styles.XFs.Add());
    }
    // The bytes of a row's vector.
    std::uint8_t* Vector(int32_t row) { return reinterpret_cast<std::uint8_t*>(cells.FindRowRecord(row)) - 6; }
    int32_t Uses(int32_t xf) { return styles.XFs.GetItems(xf)->UsageCount; }

    TXssDataStyleSheet styles;
    TXssDataSST sst{styles};
    TXLSCellMMU cells{0, sst, styles};
};


std::uint8_t CodeAt(TXLSCellMMU& cells, int32_t col, int32_t row) {
    // Type is the raw code, with the style bit still in it when the cell stores its own format.
    return cells.FindCellRef(col, row).Type;
}

}  // namespace

TEST(CellStore, EncodesNumbersInTheirSmallestExactForm) {
    struct Case {
        // Codes 2, 3 and 4 hold the number as an ever wider integer, 5 holds hundredths, 6 holds
        // ten-thousandths, and 8 is the full double. So 1.25 is kept as 125 under code 5 and
        // 1.2346 as 12346 under code 6, while 0.1 + 1e-13 fits no scaled form exactly.
        double value;
        int32_t code;
        int32_t stored;
    } cases[] = {
        {0, 8, 0},          {-0.25, 8, 0},   {0.5, 5, 50},         {100, 2, 100},       {-129, 3, -129},
        {40000, 4, 40000},  {1.25, 5, 125},  {1.2346, 6, 12346},   {1e-9, 8, 0},        {3000000000.0, 8, 0},
        {-2147483647, 8, 0}, {-2147483646, 4, -2147483646},        {0.1 + 1e-13, 8, 0}, {0.07, 5, 7},
        {-0.0, 8, 0},       {1e300, 8, 0},   {-12.3456, 6, -123456},
    };
    for (const Case& c : cases) {
        int32_t stored = 0;
        EXPECT_EQ(TXLSCellMMU::EncodeNumber(c.value, stored), c.code) << c.value;
        // Code 8 stores the double itself, so there is no integer to compare.
        if (c.code != 8) {
            EXPECT_EQ(stored, c.stored) << c.value;
        }
    }

    // Every value reads back bit for bit.
    Sheet s;
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> k(-3000000000LL, 3000000000LL);
    std::uniform_int_distribution<std::uint64_t> bits;
    const int32_t columns = 100, rows = 10000;
    auto value = [&](int32_t i) {
        switch (i % 5) {
            case 0: return static_cast<double>(k(rng)) / 100;
            case 1: return static_cast<double>(k(rng)) / 10000;
            // Multiplying by 0.01 can differ from dividing by 100 in the last bit. Such a value
            // looks like hundredths but must not be stored as them unless it decodes to the same
            // bits.
            case 2: return static_cast<double>(k(rng)) * 0.01;
            case 3: {
                // Random bits reach extreme exponents; infinities and NaN are replaced by 1.5.
                double d = std::bit_cast<double>(bits(rng));
                return std::isfinite(d) ? d : 1.5;
            }
            default: return static_cast<double>(k(rng)) / 7;
        }
    };
    std::vector<double> values(static_cast<std::size_t>(columns) * rows);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = value(static_cast<int32_t>(i));
        s.cells.AddFloat(static_cast<int32_t>(i % columns), static_cast<int32_t>(i / columns), 0, values[i]);
    }
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double back =
            TXLSCellMMU::GetFloat(s.cells.FindCellRef(static_cast<int32_t>(i % columns), static_cast<int32_t>(i / columns)));
        // Comparing the bits tells -0.0 from 0.0, which a comparison of doubles would not.
        // Counting the mismatches gives one result instead of a message for each of the million
        // cells.
        if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(values[i])) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(CellStore, RowVectorLayout) {
    Sheet s;
    // A first cell at column 0: header, row record, one run.
    s.cells.AddBoolean(0, 0, 0, true);
    std::uint8_t* v = s.Vector(0);
    EXPECT_EQ(TXLSMMUVectorManager::VectorSize(v), 6 + 6 + 2 + 1);
    // The first two bytes are the column count, the next four the offset of the last run, here 12.
    // The row record follows and ends with the default height 300 (0x012C). Then come the run's
    // length, its code and its one value.
    const std::uint8_t head[] = {1, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 1, xscBoolean, 1};
    EXPECT_EQ(std::memcmp(v, head, sizeof head), 0);

    // At column 300: two full skips and one of 46.
    s.cells.AddBoolean(300, 1, 0, false);
    v = s.Vector(1);
    // A byte with the top bit set skips as many columns as its low seven bits say: 127 + 127 + 46
    // = 300, and 46 with the top bit is 0xAE.
    EXPECT_EQ(v[12], 0xFF);
    EXPECT_EQ(v[13], 0xFF);
    EXPECT_EQ(v[14], 0xAE);
    EXPECT_EQ(TXLSMMUVectorManager::FirstCol(v), 300);

    // 128 numbers of one code: runs of 127 and 1.
    for (int32_t c = 0; c < 128; ++c) s.cells.AddFloat(c, 2, 0, 7);
    v = s.Vector(2);
    // The top bit marks a skip, so a run's length has seven bits and stops at 127. The 128th
    // number needs a second run, which starts after the first one's 2 leading bytes and 127
    // values.
    EXPECT_EQ(v[12], 127);
    EXPECT_EQ(v[12 + 2 + 127], 1);
    EXPECT_EQ(TXLSMMUVectorManager::VectorSize(v), 12 + 2 + 127 + 2 + 1);

    // Another code inside a row repacks it into three runs; beyond its end a skip and a run are added.
    for (int32_t c = 0; c < 10; ++c) s.cells.AddFloat(c, 3, 0, c + 1);
    s.cells.AddBoolean(5, 3, 0, true);
    v = s.Vector(3);
    // The boolean takes the place of the 6 in column 5, so the numbers are split into a run of
    // five and a run of four.
    const std::uint8_t runs[] = {5, xscInt8, 1, 2, 3, 4, 5, 1, xscBoolean, 1, 4, xscInt8, 7, 8, 9, 10};
    EXPECT_EQ(std::memcmp(v + 12, runs, sizeof runs), 0);
    s.cells.AddFloat(20, 3, 0, 1);
    v = s.Vector(3);
    // The row ended at column 9, so 10 columns are skipped (0x80 + 10 = 0x8A) before the one-cell
    // run for column 20.
    const std::uint8_t tail[] = {0x8A, 1, xscInt8, 1};
    EXPECT_EQ(std::memcmp(v + 12 + sizeof runs, tail, sizeof tail), 0);
    EXPECT_EQ(TXLSMMUVectorManager::ColumnCount(v), 21);
    // The offset points at the last run itself, one byte past the skip in front of it.
    EXPECT_EQ(XLSMMUBytes::I32(v + 2), static_cast<int32_t>(12 + sizeof runs + 1));

    // Finding in and after a gap.
    TXLSMMUVectorIterator it;
    std::uint8_t code = 0;
    v = s.Vector(3);
    // Find wants the exact column and returns null inside a gap. FindNext goes on to the next
    // stored cell and moves col there, or returns null when none follows.
    EXPECT_EQ(it.Find(v, 3, 15, code), nullptr);
    int32_t col = 15;
    EXPECT_NE(it.FindNext(v, 3, col, code), nullptr);
    EXPECT_EQ(col, 20);
    col = 21;
    EXPECT_EQ(it.FindNext(v, 3, col, code), nullptr);

    // A row with only a row record.
    s.cells.AddRow(4, 3);
    v = s.Vector(4);
    // Without cells the column count is 0, the run offset stays at 12, where a first run would
    // begin, and FirstCol is -1.
    EXPECT_EQ(TXLSMMUVectorManager::ColumnCount(v), 0);
    EXPECT_EQ(XLSMMUBytes::I32(v + 2), 12);
    EXPECT_EQ(TXLSMMUVectorManager::FirstCol(v), -1);
}

TEST(CellStore, VariableCellsInTheMiddleOfGaps) {
    // The gap is 127 columns for 128 and 254 for 255, exactly one and two full skips. A formula in
    // the middle splits it: at column 64 into 63 and 63 columns, at column 127 into 126 and 127.
    for (const int32_t last : {128, 255}) {
        Sheet s;
        s.cells.AddFloat(0, 0, 0, 1);
        s.cells.AddFloat(last, 0, 0, 2);
        TXLSFormulaHelper& f = s.cells.FormulaHelper();
        // The helper is shared by all formulas of the sheet, so it is cleared before the fields
        // for this cell are set.
        f.Clear();
        f.Col = last / 2;
        f.Row = 0;
        f.Style = 0;
        f.FormulaText = "SUM(A1:B2)";
        f.SetAsFloat(3);
        s.cells.StoreFormulaCell();
        EXPECT_EQ(TXLSCellMMU::GetFloat(s.cells.FindCellRef(0, 0)), 1);
        EXPECT_EQ(TXLSCellMMU::GetFloat(s.cells.FindCellRef(last, 0)), 2);
        const TXLSCellItem item = s.cells.FindCellRef(last / 2, 0);
        EXPECT_EQ(TXLSCellMMU::GetFormulaText(item), "SUM(A1:B2)");
        EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 3);
        // The column just before the formula must still read as empty, which fails if the skips
        // are split one column off.
        EXPECT_EQ(s.cells.FindCellRef(last / 2 - 1, 0).Data, nullptr);
    }
}

TEST(CellStore, StoresEveryKindOfCell) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    c.AddBlank(0, 0, 0);
    // A blank cell has the style bit even with format 0, unlike a text cell, whose code drops the
    // bit for format 0.
    EXPECT_EQ(CodeAt(c, 0, 0), xscBlank | XLS_STYLE_BIT);
    c.AddBoolean(1, 0, 2, true);
    c.AddError(2, 0, 0, errDiv0);
    c.AddString(3, 0, 3, "text");
    c.AddFloat(4, 0, 0, 2.5);
    TXLSCellItem item;
    ASSERT_TRUE(c.FindCell(1, 0, item));
    EXPECT_EQ(TXLSCellMMU::CellType(item.Type), xctBoolean);
    EXPECT_TRUE(TXLSCellMMU::GetBoolean(item));
    EXPECT_EQ(TXLSCellMMU::GetStyle(item), 2);
    EXPECT_EQ(TXLSCellMMU::GetError(c.FindCellRef(2, 0)), errDiv0);
    EXPECT_EQ(c.GetString(c.FindCellRef(3, 0)), "text");
    EXPECT_EQ(TXLSCellMMU::GetStyle(c.FindCellRef(3, 0)), 3);
    EXPECT_EQ(TXLSCellMMU::GetFloat(c.FindCellRef(4, 0)), 2.5);
    EXPECT_FALSE(c.FindCell(5, 0, item));
    EXPECT_FALSE(c.FindCell(0, 1, item));
    // Lookups outside the used rows, or even outside the sheet as with row 5000000 below, report
    // nothing found and do not throw.
    EXPECT_FALSE(c.FindCell(0, 900000, item));
    EXPECT_EQ(What([] { TXLSCellMMU::CellType(13); }), "Invalid XLate code");

    // Rows.
    TXLSRowRecord* rec = c.AddRow(7, 4);
    rec->Height = 600;
    rec->Flags = TXLSRowRecord::Hidden;
    EXPECT_EQ(c.FindRowRecord(7)->Style, 4);
    EXPECT_EQ(c.FindRowRecord(7)->Height, 600);
    EXPECT_EQ(c.FindRowRecord(0)->Height, 300);
    EXPECT_EQ(c.FindRowRecord(8), nullptr);
    EXPECT_EQ(c.FindRowRecord(5000000), nullptr);

    // Text indexes above 65535 take four bytes; an index that fits goes back to two.
    Sheet t;
    // AppendString adds the strings without any reference to them, so the counts checked below
    // come from the cells alone. The last string has index 70000.
    for (int i = 0; i < 70001; ++i) t.sst.AppendString("s" + std::to_string(i));
    t.cells.AddStringIndex(0, 10, 0, 70000);
    EXPECT_EQ(CodeAt(t.cells, 0, 10), xscString32);
    EXPECT_EQ(t.cells.GetString(t.cells.FindCellRef(0, 10)), "s70000");
    // The text already stands in the table at 5, so the cell now refers to that entry. The old
    // string at 70000 loses its one reference and is dropped, which is why the same index is out
    // of range a few steps later.
    t.cells.SetAsString(0, 10, "s5", 0);
    EXPECT_EQ(CodeAt(t.cells, 0, 10), xscString16);
    EXPECT_EQ(TXLSCellMMU::GetStringIndex(t.cells.FindCellRef(0, 10)), 5);
    EXPECT_EQ(t.sst.GetItems(5)->RefCount, 1);
    EXPECT_EQ(t.sst.Count(), 70000);  // its only reference went
    EXPECT_EQ(What([&] { t.cells.AddStringIndex(1, 10, 0, 70000); }), "Index out of range");
    // The bad index is refused before anything is stored.
    EXPECT_EQ(t.cells.FindCellRef(1, 10).Data, nullptr);
}

TEST(CellStore, ChangingCellsKeepsStylesAndFormulas) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    c.AddFloat(0, 0, 7, 1);
    // The last argument is a format for new cells. This cell exists, so it keeps format 7 and
    // ignores the 3.
    c.SetAsFloat(0, 0, 2, 3);
    EXPECT_EQ(TXLSCellMMU::GetStyle(c.FindCellRef(0, 0)), 7);
    EXPECT_EQ(TXLSCellMMU::GetFloat(c.FindCellRef(0, 0)), 2);
    c.SetAsFloat(1, 0, 5, 3);  // a new cell takes the given style
    EXPECT_EQ(TXLSCellMMU::GetStyle(c.FindCellRef(1, 0)), 3);

    TXLSFormulaHelper& f = c.FormulaHelper();
    f.Clear();
    f.Col = 2, f.Row = 0, f.Style = 0;
    f.FormulaText = "A1*2";
    f.SetAsFloat(4);
    c.StoreFormulaCell();
    // Setting a value on a formula cell replaces its result and leaves the formula itself alone.
    c.SetAsFloat(2, 0, 9, 5);
    TXLSCellItem item = c.FindCellRef(2, 0);
    EXPECT_EQ(TXLSCellMMU::CellType(item.Type), xctFloatFormula);
    EXPECT_EQ(TXLSCellMMU::GetFormulaText(item), "A1*2");
    EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 9);
    // An empty string is not taken as a result here: the cell stays a number formula and keeps its
    // 9.
    c.SetFormulaStringResult(item, 2, 0, "");
    item = c.FindCellRef(2, 0);
    EXPECT_EQ(TXLSCellMMU::CellType(item.Type), xctFloatFormula);
    EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 9);
    c.SetAsString(2, 0, "nine", 0);
    // The item is looked up again after each change, because a result of another type or size has
    // the cell stored anew.
    item = c.FindCellRef(2, 0);
    EXPECT_EQ(TXLSCellMMU::CellType(item.Type), xctStringFormula);
    EXPECT_EQ(TXLSCellMMU::GetFormulaString(item), "nine");
    EXPECT_EQ(TXLSCellMMU::GetFormulaText(item), "A1*2");
    int32_t ignored = 0;
    // A formula is held either as text or as tokens, and asking for the form it does not have
    // throws.
    EXPECT_EQ(What([&] { TXLSCellMMU::GetFormulaPtgs(item, ignored); }), "Formula is not compiled");
    EXPECT_EQ(What([&] { c.SetFormulaFloatResult(c.FindCellRef(0, 0), 0, 0, 1); }), "Cell is not formula");

    const std::uint8_t tokens[] = {0x1E, 0x02, 0x00};
    // The tokens replace the text but not the result, so the cell still gives "nine" at the end.
    item = c.SetFormulaPtgs(2, 0, item, tokens, sizeof tokens);
    EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(item));
    int32_t size = 0;
    const std::uint8_t* back = TXLSCellMMU::GetFormulaPtgs(item, size);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(back, tokens, 3), 0);
    EXPECT_EQ(What([&] { TXLSCellMMU::GetFormulaText(item); }), "Formula is compiled");
    EXPECT_EQ(What([&] { TXLSCellMMU::GetFormulaText(c.FindCellRef(0, 0)); }), "Invalid XLate code");
    EXPECT_EQ(TXLSCellMMU::GetFormulaString(item), "nine");
}

TEST(CellStore, AllFormulaTypesRoundTrip) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    TXLSFormulaHelper& f = c.FormulaHelper();
    // At 40000 characters the result is too long for a signed 16-bit length.
    const std::string longResult(40000, 'r');
    const std::uint8_t tokens[] = {0x24, 1, 0, 0, 0, 2, 0};
    struct Case {
        TXLSCellFormulaType type;
        std::function<void()> set;
        std::function<void()> check;
    } cases[] = {
        {xcftNormal,
         [&] {
             f.FormulaText = "CONCAT(\"\xE2\x82\xAC\",B1)";
             f.SetAsString(longResult);
         },
         [&] {
             EXPECT_EQ(f.FormulaText, "CONCAT(\"\xE2\x82\xAC\",B1)");
             // The euro sign does not fit in one byte, so the text is marked as not being 8-bit.
             EXPECT_FALSE(f.Is8Bit);
             EXPECT_EQ(f.GetAsString(), longResult);
         }},
        {xcftArray,
         [&] {
             f.SetPtgsCopy(tokens, sizeof tokens);
             f.SetRefText("C3:D9");
             f.SetAsBoolean(true);
         },
         [&] {
             ASSERT_EQ(f.PtgsSize, 7);
             EXPECT_EQ(std::memcmp(f.Ptgs(), tokens, 7), 0);
             EXPECT_EQ(f.GetRefText(), "C3:D9");
             EXPECT_TRUE(f.GetAsBoolean());
         }},
        {xcftDataTable,
         [&] {
             f.TableOptions = 5;
             f.SetTableRef1Text("B2");
             f.SetTableRef2Text("C7");
             f.SetAsError(errNA);
         },
         [&] {
             EXPECT_EQ(f.TableOptions, 5);
             EXPECT_EQ(f.GetTableRef1Text(), "B2");
             EXPECT_EQ(f.GetTableRef2Text(), "C7");
             EXPECT_TRUE(f.IsTable);
             EXPECT_EQ(f.GetAsErrorText(), "#N/A");
         }},
        {xcftArrayChild,
         [&] {
             // Row 70000 does not fit in 16 bits, so a shortened anchor row would show. The child
             // type for the older format is tried with a small row.
             f.AnchorCol = 3, f.AnchorRow = 70000;
             f.SetAsFloat(-1.5);
         },
         [&] {
             EXPECT_EQ(f.AnchorCol, 3);
             EXPECT_EQ(f.AnchorRow, 70000);
             EXPECT_EQ(f.GetAsFloat(), -1.5);
         }},
        {xcftArrayChild97, [&] { f.AnchorCol = 1, f.AnchorRow = 2, f.SetAsFloat(1); },
         [&] { EXPECT_EQ(f.AnchorRow, 2); }},
        {xcftDataTableChild, [&] { f.AnchorCol = 9, f.AnchorRow = 9, f.SetAsString("x"); },
         [&] {
             EXPECT_EQ(f.AnchorCol, 9);
             EXPECT_EQ(f.GetAsString(), "x");
         }},
    };
    int32_t col = 0;
    for (const Case& k : cases) {
        f.Clear();
        // Formulas with and without a format of their own take turns, since the stored cell
        // differs between the two.
        f.Col = col, f.Row = 3, f.Style = col % 2 ? 4 : 0;
        f.FormulaType = k.type;
        k.set();
        c.StoreFormulaCell();
        // Writing to the same row after the formula checks that the formula's bytes survive a
        // later store there.
        c.AddFloat(col + 100, 3, 0, 1);  // a neighbour stored after it
        // LoadFormula fills the same helper that set has just used, now from the stored cell, and
        // check then reads it.
        c.LoadFormula(c.FindCellRef(col, 3));
        EXPECT_EQ(f.FormulaType, k.type);
        EXPECT_EQ(f.Style, col % 2 ? 4 : 0);
        k.check();
        ++col;
    }
    f.Clear();
    f.Col = 0, f.Row = 0, f.Style = 0;
    // A helper that was cleared has no result, and the kind of cell depends on the result, so
    // storing is refused.
    EXPECT_EQ(What([&] { c.StoreFormulaCell(); }), "Invalid formula cell type");
    EXPECT_EQ(What([&] { f.SetAsError(errUnknown); }), "Invalid error value");
    f.SetAsFloat(1);
    // 70000 characters exceed the limit for a formula's text. The cell must remain absent
    // afterwards, not half stored.
    f.FormulaText = std::string(70000, 'x');
    EXPECT_EQ(What([&] { c.StoreFormulaCell(); }), "Formula is too long");
    EXPECT_EQ(c.FindCellRef(0, 0).Data, nullptr);
}

TEST(CellStore, UseCountsStayRight) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    // The style sheet may hold uses of format 0 itself, so the test counts from this starting
    // value.
    const int32_t base0 = s.Uses(0);
    c.AddFloat(0, 0, 2, 1);       // a new row takes a use of format 0
    EXPECT_EQ(s.Uses(0), base0 + 1);
    EXPECT_EQ(s.Uses(2), 1);
    c.AddString(1, 0, 2, "x");
    c.AddBlank(2, 0, 0);
    // The number and the text share format 2, and the blank adds a second use of format 0 to the
    // one taken by the row.
    EXPECT_EQ(s.Uses(2), 2);
    EXPECT_EQ(s.Uses(0), base0 + 2);

    c.SetAsFloat(0, 0, 5, 3);     // keeps style 2: released and taken again
    EXPECT_EQ(s.Uses(2), 2);
    EXPECT_EQ(s.Uses(3), 0);

    const int32_t x = TXLSCellMMU::GetStringIndex(c.FindCellRef(1, 0));
    // The cell already stores a format, so the number is exchanged where it is: format 2 loses a
    // use and format 5 gains one.
    c.SetCellStyle(1, 0, c.FindCellRef(1, 0), 5);   // in place
    EXPECT_EQ(s.Uses(2), 1);
    EXPECT_EQ(s.Uses(5), 1);
    c.SetCellStyle(1, 0, c.FindCellRef(1, 0), 0);   // stored again without a style field
    EXPECT_EQ(s.Uses(5), 0);
    // Storing the cell again must carry its string reference over. A second reference would keep
    // the text alive for good, and a lost one would drop it too early.
    EXPECT_EQ(s.sst.GetItems(x)->RefCount, 1);
    EXPECT_EQ(CodeAt(c, 1, 0), xscString16);
    c.SetCellStyle(1, 0, c.FindCellRef(1, 0), 6);   // and with one again
    EXPECT_EQ(s.Uses(6), 1);
    EXPECT_EQ(s.sst.GetItems(x)->RefCount, 1);
    EXPECT_EQ(c.GetString(c.FindCellRef(1, 0)), "x");

    c.SetAsFloat(1, 0, 1, 0);     // the text goes with the cell
    EXPECT_EQ(s.sst.Count(), 0);
    EXPECT_EQ(s.Uses(6), 1);      // kept its style

    // A row has one format. Giving it another releases the old one, so 8 goes back to 0 uses as
    // soon as 7 is set.
    c.AddRow(0, 8);
    EXPECT_EQ(s.Uses(8), 1);
    c.AddRow(0, 7);
    EXPECT_EQ(s.Uses(8), 0);
    EXPECT_EQ(s.Uses(7), 1);

    // Parts count with their formats.
    EXPECT_EQ(s.styles.Fonts.GetDefaultFont()->UsageCount,
              s.Uses(0) + s.Uses(2) + s.Uses(5) + s.Uses(6) + s.Uses(7) + s.Uses(8));
}

TEST(CellStore, DimensionAndIteration) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    c.CalcDimension();
    // The fields of the area are first row, last row, first column, last column. An empty sheet
    // gives four zeros, the same as a sheet with just cell A1.
    EXPECT_EQ(c.Dimension(), (TXLSCellAreaRec{0, 0, 0, 0}));
    // Column r - 298 runs from 2 to 12 as the row runs from 300 to 310, so the area's corners come
    // from different cells.
    for (int32_t r = 300; r <= 310; ++r) c.AddFloat(r - 298, r, 0, r);
    c.CalcDimension();
    EXPECT_EQ(c.Dimension(), (TXLSCellAreaRec{300, 310, 2, 12}));
    EXPECT_EQ(c.LastRow(), 310);

    Sheet t;
    t.cells.AddRow(5, 0);
    t.cells.CalcDimension();
    EXPECT_EQ(t.cells.Dimension(), (TXLSCellAreaRec{0, 0, 0, 0}));  // a row record alone

    Sheet u;
    // Column 3 is stored before column 1, but the iteration must go by position. The empty row
    // 40000 has no cell and does not show up in it.
    u.cells.AddFloat(3, 0, 0, 1);
    u.cells.AddFloat(1, 0, 0, 2);
    u.cells.AddRow(40000, 0);
    u.cells.AddFloat(16383, 70000, 0, 3);
    std::vector<std::pair<int32_t, int32_t>> seen;
    ASSERT_TRUE(u.cells.BeginIterate(0));
    while (u.cells.IterateNext()) {
        TXLSCellItem probe;
        u.cells.FindCell(3, 0, probe);  // lookups leave the iteration alone
        seen.emplace_back(u.cells.IterCol(), u.cells.IterRow());
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 0}, {3, 0}, {16383, 70000}};
    EXPECT_EQ(seen, expected);
    // After the last cell the iterator has no row.
    EXPECT_EQ(u.cells.IterRow(), -1);

    std::vector<int32_t> rows;
    // Going row by row does visit the row that has just a record, unlike the cell iteration above.
    // Starting at 1 leaves row 0 out.
    for (bool ok = u.cells.BeginIterate(1); ok; ok = u.cells.IterateNextRow()) rows.push_back(u.cells.IterRow());
    EXPECT_EQ(rows, (std::vector<int32_t>{40000, 70000}));
    EXPECT_EQ(u.cells.SetIterateRow(0), 70000);

    u.cells.Clear();
    EXPECT_EQ(u.cells.LastRow(), -1);
    EXPECT_FALSE(u.cells.BeginIterate(0));
}

// Block areas are cut in order from shared slabs: wide blocks bigger than a
// slab, blocks that grow after later ones were made, and a Clear in between.
TEST(CellStore, BlocksGrowingInAndOutOfOrderKeepTheirCells) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    // Columns stay below 1000, so no two cells share a value and a cell read from the wrong place
    // is noticed. The fraction 0.125 is exact in binary.
    const auto value = [](int32_t col, int32_t row) { return row * 1000.0 + col + 0.125; };
    const auto check = [&](int32_t cols, int32_t rows) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t col = 0; col < cols; ++col) {
                TXLSCellItem item;
                ASSERT_TRUE(c.FindCell(col, r, item)) << col << "," << r;
                ASSERT_EQ(TXLSCellMMU::GetFloat(item), value(col, r)) << col << "," << r;
            }
        }
    };
    // The second round builds the same sheet on the memory that Clear gave back in the first.
    for (int round = 0; round < 2; ++round) {
        // Rows of 2 KiB: each block far beyond the first slab.
        for (int32_t r = 0; r < 600; ++r) {
            for (int32_t col = 0; col < 200; ++col) c.AddFloat(col, r, 0, value(col, r));
        }
        check(200, 600);
        // A column more in every row: the earlier blocks grow after later ones.
        for (int32_t r = 0; r < 600; ++r) c.AddFloat(200, r, 0, value(200, r));
        check(201, 600);
        c.Clear();
        EXPECT_EQ(c.LastRow(), -1);
    }
}

// Big tables keep their freed memory for the next ones: a sheet built after
// another must see none of the cells or texts left in it.
TEST(CellStore, ASheetOnTheMemoryOfAnEarlierOneSeesNoneOfIt) {
    {
        // The inner block destroys this sheet before the next one is built, so that its memory is
        // free to be used again.
        Sheet first;
        for (int32_t r = 0; r < 20000; ++r) {
            for (int32_t col = 0; col < 40; ++col) first.cells.AddFloat(col, r, 1, r + col * 0.5);
            first.cells.AddString(40, r, 2, "first " + std::to_string(r));
        }
    }
    Sheet second;
    // Just columns 3 and 7 of odd rows are filled, so a cell left over from the first sheet would
    // appear in another column or in an even row.
    for (int32_t r = 1; r < 20000; r += 2) {
        second.cells.AddFloat(3, r, 0, -r);
        second.cells.AddString(7, r, 0, "second " + std::to_string(r % 5000));
    }
    int64_t cells = 0;
    ASSERT_TRUE(second.cells.BeginIterate(0));
    while (second.cells.IterateNext()) {
        const int32_t r = second.cells.IterRow();
        ASSERT_EQ(r % 2, 1);
        const TXLSCellItem& item = second.cells.IterItem();
        if (second.cells.IterCol() == 3) {
            ASSERT_EQ(TXLSCellMMU::GetFloat(item), -r);
        } else {
            ASSERT_EQ(second.cells.IterCol(), 7);
            ASSERT_EQ(second.cells.GetString(item), "second " + std::to_string(r % 5000));
        }
        ++cells;
    }
    // 10000 odd rows with two cells each.
    EXPECT_EQ(cells, 20000);
    // The remainder of an odd number by 5000 is odd, which leaves 2500 different texts for 10000
    // cells.
    EXPECT_EQ(second.sst.Count(), 2500);  // odd rows: odd remainders only
}

TEST(CellStore, PositionsOutsideTheSheetAreRefused) {
    Sheet s;
    TXLSCellMMU& c = s.cells;
    const int32_t uses = s.Uses(0);
    struct Case {
        int32_t col, row;
        const char* message;
    } cases[] = {
        {-1, 0, "Invalid cell position (column -1, row 0)"},
        {16384, 0, "Invalid cell position (column 16384, row 0)"},
        {0, -5, "Invalid cell position (column 0, row -5)"},
        {0, 1048576, "Invalid cell position (column 0, row 1048576)"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(What([&] { c.AddFloat(k.col, k.row, 0, 1); }), k.message);
        // The text must not stay in the string table when the cell is refused, which the count at
        // the end confirms.
        EXPECT_EQ(What([&] { c.AddString(k.col, k.row, 0, "lost"); }), k.message);
        EXPECT_EQ(What([&] { c.AddBlank(k.col, k.row, 0); }), k.message);
        EXPECT_EQ(What([&] { c.SetAsFloat(k.col, k.row, 1, 0); }), k.message);
        TXLSFormulaHelper& f = c.FormulaHelper();
        f.Clear();
        // The helper accepts any position; the check comes when the formula is stored.
        f.Col = k.col, f.Row = k.row, f.Style = 0;
        f.SetAsFloat(1);
        EXPECT_EQ(What([&] { c.StoreFormulaCell(); }), k.message);
    }
    // A row has no column, so the message reports column 0.
    EXPECT_EQ(What([&] { c.AddRow(-1, 0); }), "Invalid cell position (column 0, row -1)");
    // The position is valid here, but the format is not in the list. The call must fail before it
    // creates row 0, so LastRow is still -1 below.
    EXPECT_EQ(What([&] { c.AddFloat(0, 0, 10, 1); }), "List index out of bounds (10)");
    c.CalcDimension();
    EXPECT_EQ(c.Dimension(), (TXLSCellAreaRec{0, 0, 0, 0}));
    EXPECT_EQ(c.LastRow(), -1);
    EXPECT_EQ(s.sst.Count(), 0);
    // A refused call must not leave behind a use of format 0, whether for the cell or for its new
    // row.
    EXPECT_EQ(s.Uses(0), uses);
}
