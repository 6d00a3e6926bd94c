#pragma once
// One input read as a worksheet part through the element events alone, or with the cell scanner
// reading the rows of its sheet data: what the read hands on, as text. Both must agree, on a
// failure too.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/xlsx/XLSReadXLSXScan.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm::fuzz {

// One line per row, cell and report, and the failure; rowsScanned gets the rows the scanner read.
// With plain, the scanner hands its plain cells over as their texts, which are logged as the
// cell their texts make. With aside, the scanner fills the rows after the first on a thread of
// their own.
inline std::string ReadCellsLog(const uint8_t* data, std::size_t size, bool scan, int64_t* rowsScanned = nullptr,
                                bool plain = false, bool aside = false) {
    using namespace qm::xlsx;
    TXGDDocXLSX doc;
    std::string log;
    const auto add = [&log](std::string_view name, const auto& value) {
        log += ' ';
        log += name;
        log += '=';
        if constexpr (std::is_convertible_v<decltype(value), std::string_view>)
            log += value;
        else
            log += std::to_string(value);
    };
    doc.Errors.SetOnError([&](TXgdPErrors& e) { log += "report " + e.Text + "\n"; });
    TCT_Worksheet& ws = doc.GetWorksheet();
    ws.sheetData.OnReadRow = [&](TCT_Row& r) {
        log += "row";
        add("r", r.r);
        add("spans", r.spans.GetDelimitedText());
        add("s", r.s);
        add("ht", r.ht);
        add("flags", r.customFormat + 2 * r.hidden + 4 * r.customHeight + 8 * r.collapsed + 16 * r.thickTop +
                         32 * r.thickBot + 64 * r.ph);
        add("outline", r.outlineLevel);
        log += '\n';
        r.Clear();
    };
    const auto logCell = [&](TCT_Cell& c) {
        log += "cell";
        add("r", c.r);
        add("s", c.s);
        add("t", int{c.t.Ordinal()});
        add("cm", c.cm);
        add("vm", c.vm);
        add("ph", c.ph);
        add("v", c.V);
        if (c.f.WasRead()) {
            const TCT_CellFormula& f = c.f;
            add("f", f.Text);
            add("ft", int{f.t.Ordinal()});
            add("ref", f.ref);
            add("si", f.si);
            add("r1", f.r1);
            add("r2", f.r2);
            add("fflags", f.aca + 2 * f.dt2D + 4 * f.dtr + 8 * f.del1 + 16 * f.del2 + 32 * f.ca + 64 * f.bx);
        }
        if (c.is.WasRead()) {
            add("is", c.is.Text);
            for (int32_t i = 0; i < c.is.r.Count(); ++i) {
                const TCT_RElt& run = *c.is.r.GetItems(i);
                add("run", run.Text);
                if (!run.rPr.WasRead()) continue;
                const TCT_RPrElt& p = run.rPr;
                add("font", p.rFont.val);
                add("b", p.b.WasRead() + 2 * p.b.val);
                add("sz", p.sz.val);
                add("rgb", p.color.rgb);
                add("theme", p.color.theme);
                add("u", int{p.u.val.Ordinal()});
            }
        }
        log += '\n';
    };
    ws.sheetData.row.OnReadCell = logCell;
    std::unique_ptr<TXLSCellScanner> scanner;
    if (scan) scanner = std::make_unique<TXLSCellScanner>(doc);
    if (scanner && plain) {
        scanner->OnPlainCell = [&](const TXLSPlainCell& p) {
            TCT_Cell& c = ws.sheetData.row.Cell;
            TXLSCellScanner::FillCell(p, c);
            logCell(c);
            c.ClearRead();
            c.Flags = 0;
            return true;
        };
    }
    if (scanner && aside) scanner->FillAsideFrom = 1;
    TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    try {
        try {
            doc.LoadFromStream(in);
        } catch (...) {
            if (scanner) scanner->Finish();
            throw;
        }
        if (scanner) scanner->Finish();
    } catch (const std::exception& e) {
        log += std::string("raised ") + e.what() + "\n";
    }
    if (rowsScanned) *rowsScanned = scanner ? scanner->RowsScanned : 0;
    return log;
}

}  // namespace qm::fuzz
