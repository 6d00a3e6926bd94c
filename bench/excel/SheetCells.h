/*
 * Defines a sheet of test cells as plain functions of row and column, with two writers that draw
 * on them. Rows count from 1 and columns from 0; NumberAt, IsText and TextAt decide what stands in
 * a cell, so a change there reaches both writers at once. WriteSheetPart sends the XML of one part
 * to a TStream, such as TCountingStream, while WriteXlsxwriterWorkbook produces a whole file on
 * disk.
 */
#pragma once
// The cells both writer benchmarks write, ours and libxlsxwriter's: ROWS x 8, five numbers and
// three texts a row (shared strings for us; libxlsxwriter keeps them inline in constant_memory
// mode).
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"

namespace qm::bench {

constexpr int kColumns = 8;

// "A1".."H1000000" without formatting calls.
inline std::size_t CellRef(char* buf, int column, int row) {
    // One letter is written, so column must stay within 0 to 25.
    buf[0] = static_cast<char>('A' + column);
    char digits[12];
    int n = 0;
    // Digits come out last first and are then turned round: column 2, row 120 collects 0, 2, 1 and
    // yields C120, length 4. No terminating zero is added, so callers must use the returned
    // length.
    for (unsigned r = static_cast<unsigned>(row); r; r /= 10) digits[n++] = static_cast<char>('0' + r % 10);
    for (int i = 0; i < n; ++i) buf[1 + i] = digits[n - 1 - i];
    return static_cast<std::size_t>(n + 1);
}

inline double NumberAt(int row, int column) {
    return column == 0 ? row : row * 0.25 + column;
}
inline bool IsText(int column) {
    return column == 1 || column == 4 || column == 7;
}
inline int TextAt(int row, int column) {
    // Row 200, column 4 gives 1404 % 1000 = 404. The result must stay below 1000, the size of the
    // texts array in WriteXlsxwriterWorkbook.
    return (row * 7 + column) % 1000;
}

// Counts the bytes written and drops them.
class TCountingStream : public TStream {
public:
    int64_t written = 0;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        written += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // A seek moves nothing: it confirms an offset within the bytes written and otherwise
        // answers with the end. A later Write still adds to the total.
        if (origin == soBeginning && offset <= written) return offset;
        return written;
    }
    int64_t GetSize() override { return written; }
};

// The sheet part through the XML writer, as the workbook writer drives it.
inline void WriteSheetPart(TXgdWriteXML& w, TStream& out, int rows) {
    w.BeginDocument(out);
    w.AddRawAttributes("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ");
    w.BeginTag("worksheet");
    w.BeginTag("sheetData");
    char ref[16];
    for (int r = 1; r <= rows; ++r) {
        // Attributes are added before the BeginTag of the element that carries them, here and for
        // each cell.
        w.AddAttribute("r", xgdPUtils::XmlIntToStr(r));
        w.AddAttribute("spans", "1:8");
        w.BeginTag("row");
        for (int c = 0; c < kColumns; ++c) {
            w.AddAttribute("r", std::string_view(ref, CellRef(ref, c, r)));
            if (IsText(c)) {
                w.AddAttribute("t", "s");
                w.BeginTag("c");
                w.WriteTextTag("v", xgdPUtils::XmlIntToStr(TextAt(r, c)));
            } else {
                w.BeginTag("c");
                w.WriteTextTag("v", xgdPUtils::XmlFloatToStr(NumberAt(r, c)));
            }
            w.EndTag();
        }
        w.EndTag();
    }
    w.EndTag();
    w.EndTag();
}

// libxlsxwriter's constant_memory workbook of the same cells; false when it fails.
inline bool WriteXlsxwriterWorkbook(const std::string& path, const std::string& tmpdir, int rows) {
    static char texts[1000][16];
    for (int i = 0; i < 1000; ++i) std::snprintf(texts[i], sizeof texts[i], "Text %d", i);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // libxlsxwriter counts rows from 0. In constant_memory mode it holds only the current
            // row, so cells must arrive in row order.
            const auto row = static_cast<lxw_row_t>(r - 1);
            const auto col = static_cast<lxw_col_t>(c);
            if (IsText(c))
                worksheet_write_string(ws, row, col, texts[TextAt(r, c)], nullptr);
            else
                worksheet_write_number(ws, row, col, NumberAt(r, c), nullptr);
        }
    // Closing writes the file and frees the workbook, so wb and ws are invalid afterwards.
    return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace qm::bench
