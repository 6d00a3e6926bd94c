/*
 * Builds a whole BIFF8 workbook as one byte string in memory, then hands it to a TXLSStream in a
 * single raw write. Record bodies are filled in a scratch TXlsOut by Data, because Rec has to
 * write a body's length ahead of the body. GenerateXlsBook emits the workbook globals first
 * (fonts, formats, sheet list, string table), then one block of records per sheet. A sheet's
 * offset is unknown while the sheet list is written, so its place is remembered and patched once
 * the sheet begins.
 */
#pragma once
// The .xls workbook the .xls benchmarks share: SHEETS sheets x 65,536 rows x 8 columns of RK,
// MULRK and NUMBER numbers, texts from 50,000 distinct shared strings, dates with a date format
// and booleans, written as records into a compound file (read_xlrd.py and write_xlwt.py use
// the same values).
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "excel/model/BIFF_Stream.h"

namespace qm::bench {

constexpr int32_t kRows = 65536, kCols = 8, kStrings = 50000;

struct TXlsOut {
    std::string bytes;
    void B(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void W(std::uint16_t v) { B(static_cast<std::uint8_t>(v)), B(static_cast<std::uint8_t>(v >> 8)); }
    void D(std::uint32_t v) { W(static_cast<std::uint16_t>(v)), W(static_cast<std::uint16_t>(v >> 16)); }
    // Copies the double as it lies in memory, so the little-endian order BIFF expects comes from
    // the host.
    void F(double v) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        bytes.append(raw, 8);
    }
    // The length field has 16 bits, so a body must stay below 65,536 bytes; the string table
    // pieces are the largest and stop at 8,224.
    void Rec(std::uint16_t id, const std::string& data) {
        W(id);
        W(static_cast<std::uint16_t>(data.size()));
        bytes += data;
    }
};

inline std::string Data(const std::function<void(TXlsOut&)>& fill) {
    TXlsOut d;
    fill(d);
    return d.bytes;
}

// An RK number keeps a 30-bit integer above two flag bits: bit 1 marks an integer, bit 0 a value
// to divide by 100. RkInt(5) is 5 * 4 + 2 = 22.
inline std::uint32_t RkInt(int32_t v) { return static_cast<std::uint32_t>(v) << 2 | 2; }

inline void GenerateXlsBook(const std::string& file, int32_t sheets) {
    TXlsOut s;
    const auto bof = [&](std::uint16_t type) {
        s.Rec(0x0809, Data([&](TXlsOut& d) { d.W(0x0600), d.W(type), d.W(0x18AF), d.W(0x07CD), d.D(0x80C9), d.D(0x106); }));
    };
    bof(5);
    s.Rec(0x0042, Data([](TXlsOut& d) { d.W(1200); }));
    for (int i = 0; i < 5; ++i) {
        s.Rec(0x0031, Data([](TXlsOut& d) {
                  d.W(200), d.W(0), d.W(0x7FFF), d.W(400), d.W(0), d.B(0), d.B(0), d.B(0), d.B(0), d.B(5), d.B(0);
                  d.bytes += "Arial";
              }));
    }
    s.Rec(0x041E, Data([](TXlsOut& d) { d.W(164), d.W(10), d.B(0), d.bytes += "yyyy-mm-dd"; }));
    // The 21 cell formats of every file (15 style formats, the default cell format, those of
    // the five built-in styles), then the date format of column 6, and the six STYLE records.
    const std::uint16_t styleFormats[5] = {43, 41, 44, 42, 9};
    for (int i = 0; i < 22; ++i) {
        s.Rec(0x00E0, Data([&](TXlsOut& d) {
                  const bool cell = i == 15 || i == 21;
                  d.W(0), d.W(i == 21 ? 164 : i > 15 ? styleFormats[i - 16] : 0), d.W(cell ? 0x0001 : 0xFFF5);
                  d.bytes.append(14, '\0');
              }));
    }
    for (const std::uint16_t style : {0x8010, 0x8011, 0x8012, 0x8013, 0x8000, 0x8014}) {
        s.Rec(0x0293, Data([&](TXlsOut& d) { d.W(style), d.B(style == 0x8000 ? 0 : 3), d.B(0xFF); }));
    }
    std::vector<std::size_t> sheetAt;
    for (int i = 0; i < sheets; ++i) {
        // The 4 skips the record's id and length, so the position is that of the zero offset
        // written first in the body.
        sheetAt.push_back(s.bytes.size() + 4);
        s.Rec(0x0085, Data([&](TXlsOut& d) {
                  d.D(0), d.B(0), d.B(0), d.B(6), d.B(0), d.bytes += "Sheet" + std::to_string(i + 1);
              }));
    }
    // The string table, cut into CONTINUE records between strings.
    std::vector<std::string> pieces(1);
    TXlsOut first;
    first.D(sheets * kRows), first.D(kStrings);
    pieces[0] = first.bytes;
    for (int32_t i = 0; i < kStrings; ++i) {
        // With i below the prime 1000003 no two texts are equal, and the largest product, 49999 *
        // 7919 = 395,942,081, still fits in 32 bits. For i = 127 the product 1,005,713 gives "text
        // 5710".
        const std::string text = "text " + std::to_string(i * 7919 % 1000003);
        TXlsOut e;
        e.W(static_cast<std::uint16_t>(text.size())), e.B(0), e.bytes += text;
        // A BIFF8 record body holds at most 8,224 bytes. Opening a new piece before the string
        // that would overflow keeps each string whole.
        if (pieces.back().size() + e.bytes.size() > 8224) pieces.emplace_back();
        pieces.back() += e.bytes;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) s.Rec(i == 0 ? 0x00FC : 0x003C, pieces[i]);
    s.Rec(0x000A, "");
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const auto at = static_cast<std::uint32_t>(s.bytes.size());
        // Taken before the sheet's BOF is appended, the offset points at that BOF. It replaces the
        // placeholder in the sheet's list entry.
        std::memcpy(&s.bytes[sheetAt[static_cast<std::size_t>(sheet)]], &at, 4);
        bof(0x10);
        s.Rec(0x0200, Data([](TXlsOut& d) { d.D(0), d.D(kRows), d.W(0), d.W(kCols), d.W(0); }));
        for (int32_t row = 0; row < kRows; ++row) {
            const auto r = static_cast<std::uint16_t>(row);
            s.Rec(0x027E, Data([&](TXlsOut& d) { d.W(r), d.W(0), d.W(15), d.D(RkInt(row)); }));
            s.Rec(0x00BD, Data([&](TXlsOut& d) {
                      d.W(r), d.W(1);
                      // The third number also sets the divide-by-100 bit: row 10 stores 30, 31 and
                      // 0.32 in columns 1 to 3.
                      for (int c = 0; c < 3; ++c) d.W(15), d.D(RkInt(row * 3 + c) | (c == 2 ? 1u : 0u));
                      d.W(3);
                  }));
            s.Rec(0x0203, Data([&](TXlsOut& d) { d.W(r), d.W(4), d.W(15), d.F(row * 1.125 + sheet); }));
            // The shift by 7 per sheet makes the sheets start at different strings, and the modulo
            // keeps the index inside the table: on sheet 1, row 0 takes string 7 and row 49,993
            // wraps to string 0.
            s.Rec(0x00FD, Data([&](TXlsOut& d) { d.W(r), d.W(5), d.W(15), d.D(static_cast<std::uint32_t>((row + sheet * 7) % kStrings)); }));
            s.Rec(0x0203, Data([&](TXlsOut& d) { d.W(r), d.W(6), d.W(21), d.F(40000 + row % 5000); }));
            s.Rec(0x0205, Data([&](TXlsOut& d) { d.W(r), d.W(7), d.W(15), d.B(row & 1), d.B(0); }));
        }
        s.Rec(0x000A, "");
    }
    TXLSStream stream;
    stream.CreateWrite(file, xvExcel97);
    stream.WriteRaw(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
    stream.Close();
}

}  // namespace qm::bench
