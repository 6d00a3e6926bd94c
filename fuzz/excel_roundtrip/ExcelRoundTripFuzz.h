#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "excel/base/XLSUtils.h"
#include "excel/book/XLSBook.h"
#include "excel/model/XLSCellMMU.h"

namespace qm::fuzz {

// An .xls ends at column IV and row 65536.
constexpr int32_t kXlsLastRow = 65535, kXlsLastCol = 255;

// Every sheet's name and dimension, then every cell's kind and value. xlsCells: the cells an
// .xls can hold, and no dimension.
inline std::string WorkbookSnapshot(TXLSBook& book, bool xlsCells = false) {
    std::string out;
    for (int32_t s = 0; s < book.Count(); ++s) {
        TXLSWorksheet& sheet = *book.Items(s);
        sheet.CalcDimensions();
        if (sheet.IsEmpty()) {
            out += "[" + sheet.GetName() + "] empty\n";
            continue;
        }
        const int32_t lastRow = xlsCells ? std::min(sheet.LastRow(), kXlsLastRow) : sheet.LastRow();
        const int32_t lastCol = xlsCells ? std::min(sheet.LastCol(), kXlsLastCol) : sheet.LastCol();
        out += "[" + sheet.GetName() + "]";
        if (!xlsCells)
            out += " " + std::to_string(sheet.FirstRow()) + "," + std::to_string(sheet.FirstCol()) + ".." +
                   std::to_string(lastRow) + "," + std::to_string(lastCol);
        out += "\n";
        // The cells stored, not every place of the dimension, which can span a million rows.
        TXLSCellMMU& cells = sheet.Cells;
        if (!cells.BeginIterate(0)) continue;
        while (cells.IterateNext()) {
            const int32_t r = cells.IterRow(), c = cells.IterCol();
            if (r <= lastRow && c <= lastCol) {
                const std::string at = std::to_string(r) + "," + std::to_string(c);
                // An .xls writes an error value of no kind the format has as #N/A, with a warning.
                const TXLSCellItem& item = cells.IterItem();
                const TXLSCellType type = TXLSCellMMU::CellType(item.Type);
                if (book.GetVersion() == xvExcel97 &&
                    ((type == xctError && TXLSCellMMU::GetError(item) == errUnknown) ||
                     (type == xctErrorFormula && TXLSCellMMU::GetFormulaError(item) == errUnknown))) {
                    out += at + "=s:#N/A\n";
                    continue;
                }
                const TValue v = sheet.AsVariant(c, r);
                char number[40];
                switch (v.Kind()) {
                    case TValueKind::Boolean: out += at + "=b:" + (v.AsBoolean() ? "1\n" : "0\n"); break;
                    case TValueKind::Float:
                        std::snprintf(number, sizeof number, "%.17g", v.AsFloat());
                        out += at + "=n:" + number + "\n";
                        break;
                    case TValueKind::Text:
                        if (!v.AsText().empty()) out += at + "=s:" + v.AsText() + "\n";
                        break;
                    default: break;
                }
            }
        }
    }
    return out;
}

// Reads the input as a workbook (.xls or .xlsx by its first bytes), writes it back in its own
// format, reads that again: the difference of the two readings, or why the write or the second
// read failed; empty when the input is no workbook or everything agrees.
inline std::string RoundTripDifference(const uint8_t* data, std::size_t size) {
    TXLSBook book;
    TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    std::string before;
    // An .xls read with cells beyond what the format holds is written without them, with a
    // warning: the cells within are compared.
    bool xlsCells = false;
    try {
        book.LoadFromStream(in, true);
        for (int32_t s = 0; s < book.Count() && book.GetVersion() == xvExcel97; ++s) {
            TXLSWorksheet& sheet = *book.Items(s);
            sheet.CalcDimensions();
            if (!sheet.IsEmpty() && (sheet.LastRow() > kXlsLastRow || sheet.LastCol() > kXlsLastCol)) xlsCells = true;
        }
        before = WorkbookSnapshot(book, xlsCells);
    } catch (const std::exception&) {
        return {};
    }
    TMemoryStream written;
    try {
        book.SaveToStream(written);
    } catch (const std::exception& e) {
        // A workbook without the style records the format requires is refused on purpose:
        // writing built-in styles over its own XF records could damage it.
        if (std::string(e.what()) == "Workbook has no BIFF style sheet") return {};
        // Excel 2.1 and 3.0 files are read, never written.
        if (std::string(e.what()) == "Can not write Excel 2.1/3.0 files") return {};
        return std::string("the write failed: ") + e.what();
    }
    TXLSBook again;
    written.Seek(0, soBeginning);
    try {
        again.LoadFromStream(written, true);
    } catch (const std::exception& e) {
        return std::string("what was written does not read: ") + e.what();
    }
    const std::string after = WorkbookSnapshot(again, xlsCells);
    if (after == before) return {};
    // A workbook read without worksheets is written with an empty one on purpose: a workbook
    // holds one sheet at least.
    if (before.empty() && after == "[Sheet1] empty\n") return {};
    std::size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    const std::size_t line = before.rfind('\n', at) == std::string::npos ? 0 : before.rfind('\n', at) + 1;
    return "read back differently at \"" + before.substr(line, 80) + "\" / \"" + after.substr(line, 80) + "\"";
}

}  // namespace qm::fuzz
