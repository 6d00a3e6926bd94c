// One input as an .xlsx package read by the workbook component, then every cell rendered.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "excel/base/XLSUtils.h"
#include "excel/book/XLSBook.h"
#include "fuzz/FuzzAsanOptions.h"

// Loads the bytes as a workbook, ends quietly when loading throws, and otherwise formats cells
// sheet by sheet, summing the text lengths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qm::TXLSBook book;
    qm::TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    try {
        book.LoadFromStream(in, false);
    } catch (const std::exception&) {
        return 0;
    }
    std::size_t touched = 0;
    for (int32_t s = 0; s < book.Count(); ++s) {
        qm::TXLSWorksheet& sheet = *book.Items(s);
        sheet.CalcDimensions();
        // Both bounds are inclusive, and the caps hold a sheet to 200 * 50 = 10,000 cells however
        // large its dimension.
        for (int32_t r = 0; r <= sheet.LastRow() && r < 200; ++r) {
            for (int32_t c = 0; c <= sheet.LastCol() && c < 50; ++c) {
                // Caught per cell, so one failing cell does not end the walk.
                try {
                    touched += sheet.AsFmtString(c, r).size();
                } catch (const std::exception&) {
                }
            }
        }
    }
    return touched == static_cast<std::size_t>(-1);
}
