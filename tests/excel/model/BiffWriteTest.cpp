/*
 * Checks that a workbook survives being written as an .xls stream. Source builds a small workbook
 * from raw records, TBook reads it, and Write turns the model back into bytes. Those bytes go
 * through our reader and through xlrd, and both cell dumps must equal the first one. A second test
 * expects a refusal when the model has no BIFF style sheet. The last one compares ToRK, which
 * packs a double into 32 bits, with known words and with DecodeRK.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "excel/model/BIFF5.h"
#include "excel/model/BIFF_Utils.h"
#include "excel/model/BIFF_WriteII.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "tests/excel/model/XlsFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

using test::Bof8;
using test::Eof;
using test::Number;
using test::Rec;
using test::TData;
using test::TRecords;
using TBook = test::TXlsBook;

std::string Bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// A workbook in the shape our reader gives: five fonts, 21 style formats and
// three cell formats, the six STYLE records, the sheet "Werte" with cells of each kind.
TRecords Source() {
    TRecords r{Bof8(5), Rec(0x0042, TData().W(1200))};
    for (int i = 0; i < 4; ++i) r.push_back(test::Font8("Arial"));
    r.push_back(test::Font8("Courier New", 240, 700));
    r.push_back(Rec(0x041E, TData().W(164).W(10).B(0).S("yyyy-mm-dd")));
    // The order of the XF records gives the indexes that the cells below use: 0 to 14 are style
    // formats, 15 is the plain cell format, and 16 is the one with number format 164 and the
    // Courier New font.
    for (int i = 0; i < 15; ++i) r.push_back(test::Xf8(0, 0, TData().W(0xFFF5).Zeros(14)));
    r.push_back(test::Xf8(0, 0));
    r.push_back(test::Xf8(5, 164));  // BIFF font 5: model position 6
    for (int i = 0; i < 4; ++i) r.push_back(test::Xf8(0, 0, TData().W(0xFFF5).Zeros(14)));
    for (const std::uint16_t s : {0x8010, 0x8011, 0x8012, 0x8013, 0x8000, 0x8014}) {
        r.push_back(Rec(0x0293, TData().W(s).B(s == 0x8000 ? 0 : 3).B(0xFF)));
    }
    // An RK value has two flags in its lowest bits: bit 0 means divided by 100, bit 1 means
    // integer. So (4567 << 2) | 3 is 45.67 and 0x16 is the integer 5. In the 0x0205 records the
    // last byte tells an error (1) from a boolean (0).
    const TRecords rest{Rec(0x00FC, TData().D(2).D(2).Str16("alpha").W(2).B(1).W(0x0416).W(0x00E9)),
                        test::Sheet8("Werte"), Eof(), Bof8(0x10),
                        Rec(0x0200, TData().D(0).D(4).W(0).W(5).W(0)),
                        Number(0, 0, 15, 2.5), Rec(0x027E, TData().W(0).W(1).W(16).D((4567u << 2) | 3)),
                        Rec(0x00BD, TData().W(1).W(0).W(15).D(0x16).W(15).D(static_cast<std::uint32_t>(-7 << 2) | 2).W(1)),
                        Number(2, 1, 15, 0.1 + 0.2),
                        Rec(0x00FD, TData().W(2).W(0).W(15).D(0)), Rec(0x00FD, TData().W(2).W(2).W(15).D(1)),
                        Rec(0x0205, TData().W(3).W(0).W(15).B(1).B(0)), Rec(0x0205, TData().W(3).W(1).W(15).B(0x07).B(1)),
                        Rec(0x0201, TData().W(3).W(2).W(15)), Eof()};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

std::vector<std::uint8_t> Write(TBook& book) {
    TMemoryStream target;
    book.files->Write(&target);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(target.GetSize()));
    // Reading starts at the stream's position, which the writing has moved past the data.
    target.SetPosition(0);
    target.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// Our file read by our reader and by xlrd gives the cells and the number format read.
TEST(BiffWrite, RoundTripThroughOurReaderAndXlrd) {
    TBook first;
    first.Read(Source());
    const std::string cells = first.Dump();
    // Two empty dumps would also match, so an empty first dump has to fail here.
    ASSERT_NE(cells, "");
    const std::vector<std::uint8_t> written = Write(first);

    TBook second;
    second.Read(written);
    EXPECT_EQ(second.model.Worksheets().GetItems(0)->Name, "Werte");
    EXPECT_EQ(second.Dump(), cells);
    TXLSCellItem item;
    // Column 1 of row 0 uses format 16, the one with its own font and number format, so a shifted
    // format or font index shows up here.
    ASSERT_TRUE(second.Cells().FindCell(1, 0, item));
    const TXssXF* xf = second.model.StyleSheet().XFs.GetItems(TXLSCellMMU::GetStyle(item));
    EXPECT_EQ(xf->GetNumFmt()->GetFormatString(), "yyyy-mm-dd");
    EXPECT_EQ(xf->GetFont()->GetName(), "Courier New");
    EXPECT_TRUE(xf->GetFont()->GetStyle().Contains(xfsBold));

    TTempDir dir;
    const std::string path = dir.Write("ours.xls", Bytes(written));
    EXPECT_EQ(test::Xlrd(path), "Werte\n" + cells);
}

// A model that lacks the cell formats every .xls file carries is refused, not written damaged.
TEST(BiffWrite, ModelWithoutBiffStyleSheetIsRefused) {
    TBook book;
    book.model.Worksheets().Add(-1);
    EXPECT_EQ(test::What([&] { Write(book); }), "Workbook has no BIFF style sheet");
}

// RK only when it decodes to the same double; the cases of the format's examples.
TEST(BiffWrite, NumbersBecomeRkOnlyWhenExact) {
    struct {
        double value;
        bool rk;
        // 1.0 is stored as the upper half of its double, and 12.34 as the upper half of 1234.0
        // with bit 0 set. 1000003 needs more mantissa bits than that form has, so it becomes
        // (1000003 << 2) | 2.
        std::uint32_t bits;
    } const cases[] = {{1.0, true, 0x3FF00000}, {2.5, true, 0x40040000}, {3.0, true, 0x40080000},
                       {0.01, true, 0x3FF00001}, {12.34, true, 0x40934801}, {1000003, true, 0x003D090E},
                       {1e300, false, 0}, {0.1 + 0.2, false, 0}};
    for (const auto& c : cases) {
        std::uint32_t rk = 0;
        EXPECT_EQ(TXLSWriteII::ToRK(c.value, rk), c.rk) << c.value;
        if (c.rk) {
            EXPECT_EQ(rk, c.bits) << c.value;
        }
    }
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        // A xorshift step: the fixed seed makes every run test the same values, and it must not be
        // zero, since zero would stay zero.
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        double v;
        if (i % 2) {
            v = static_cast<double>(static_cast<std::int64_t>(seed % 2000000000) - 1000000000) / (i % 4 == 1 ? 100 : 1);
        } else {
            std::memcpy(&v, &seed, 8);
            // NaN differs from itself, so the comparison below could not hold for it.
            if (v != v) continue;
        }
        std::uint32_t rk = 0;
        if (TXLSWriteII::ToRK(v, rk)) {
            ASSERT_EQ(BIFF_Utils::DecodeRK(rk), v) << i;
        }
    }
}

}  // namespace
}  // namespace qm
