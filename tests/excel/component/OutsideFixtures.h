#pragma once
// The workbooks that other programs wrote (tests/fixtures/outside, made by make_outside.py from
// one table of values), and check.py, which compares what the program made of one with what its
// writer was given. A new case there is picked up here without a change.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "excel/book/XLSBook.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm::test {

inline std::string OutsideFolder() {
    return std::string(QM_FIXTURES_DIR) + "/outside";
}

// The workbooks' paths, sorted.
inline std::vector<std::string> OutsideWorkbooks() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(OutsideFolder())) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".xls" || ext == ".xlsx") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The expectations of a workbook as its JSON holds them, read by Python.
inline std::string OutsideFact(const std::string& workbook, const std::string& expression) {
    return Run("/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
               "print(" + expression + ", end=\"\")' '" + workbook + ".json'");
}

// check.py's differences for the rows of a table loaded from the sheet; empty when they agree.
inline std::string OutsideTableDifferences(const std::string& workbook, const std::string& database,
                                           const std::string& table, const std::string& sheet = "Data",
                                           const std::string& skippedColumns = "") {
    return Run("/usr/bin/python3 '" + OutsideFolder() + "/check.py' '" + workbook + ".json' --table '" + database +
               "' '" + table + "' '" + sheet + "' " + skippedColumns + " 2>&1");
}

// A text on one line of check.py's input: backslash, tab, CR and LF escaped as in C.
inline std::string Escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += ch;
        }
    }
    return out;
}

// Every cell of a workbook as our reader gives it, in check.py's form.
inline std::string ReaderCells(TXLSBook& book) {
    std::string out;
    for (int32_t s = 0; s < book.Count(); ++s) {
        TXLSWorksheet& sheet = *book.Items(s);
        sheet.CalcDimensions();
        for (int32_t r = 0; r <= sheet.LastRow(); ++r) {
            for (int32_t c = 0; c <= sheet.LastCol(); ++c) {
                const TValue v = sheet.AsVariant(c, r);
                const std::string text = sheet.AsString(c, r);
                std::string kind, value;
                switch (v.Kind()) {
                    case TValueKind::Boolean: kind = "b", value = v.AsBoolean() ? "TRUE" : "FALSE"; break;
                    case TValueKind::Float: {
                        char buf[40];
                        std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat());
                        kind = "n", value = buf;
                        break;
                    }
                    case TValueKind::Text: kind = "s", value = v.AsText(); break;
                    default: continue;  // no cell
                }
                if (kind == "s" && value.empty() && text.empty()) continue;
                std::string shown = sheet.AsFmtString(c, r);
                value = Escaped(value);
                shown = Escaped(shown);
                out += sheet.GetName() + "\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" + kind + "\t" +
                       value + "\t" + shown + "\n";
            }
        }
    }
    return out;
}

// check.py's differences for what our reader found; empty when they agree.
inline std::string OutsideCellDifferences(const std::string& workbook, TXLSBook& book) {
    TTempDir dir;
    const std::string cells = dir.Write("cells.txt", ReaderCells(book));
    return Run("/usr/bin/python3 '" + OutsideFolder() + "/check.py' '" + workbook + ".json' --cells '" + cells +
               "' 2>&1");
}

}  // namespace qm::test
