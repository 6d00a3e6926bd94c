#pragma once
// Workbooks whose sheets carry everything besides cells, from sheet_parts.py, read by the
// component after openpyxl (a reader we did not write) has opened them.
#include <gtest/gtest.h>

#include <string>

#include "excel/book/XLSBook.h"
#include "excel/model/XssManager.h"
#include "tests/excel/component/XlsxFixture.h"

namespace qm::test {

// Writes the fixture of that kind (see sheet_parts.py) into dir and returns its path.
inline std::string SheetPartsFixture(const TTempDir& dir, const std::string& kind) {
    const std::string path = dir.Path(kind + ".xlsx");
    const std::string out = Run(std::string("/usr/bin/python3 '") + QM_COMPONENT_TEST_DIR + "/sheet_parts.py' " + kind +
                                " '" + path + "'");
    EXPECT_EQ(out, "");
    return path;
}

// Runs a script of openpyxl over the workbook: the script sees it as `b`.
inline std::string OpenpyxlScript(const std::string& path, const std::string& body) {
    TTempDir dir;
    const std::string script = dir.Write("look.py", "import sys, openpyxl\nb = openpyxl.load_workbook(sys.argv[1])\n" + body);
    return Run("/usr/bin/python3 '" + script + "' '" + path + "'");
}

struct TSheetPartsBook {
    TTempDir dir;
    TXLSBook book;
    std::string path;

    explicit TSheetPartsBook(const std::string& kind, bool openpyxl = true) {
        path = SheetPartsFixture(dir, kind);
        if (openpyxl) {
            const std::string seen = OpenpyxlScript(path, "");
            EXPECT_EQ(seen.find("Traceback"), std::string::npos) << seen;
        }
        book.GetErrors().SaveToList = true;
        book.ReadFile(path);
    }
    TXssDataWorksheet& Data() { return *book.Model().Worksheets().GetItems(0); }
    bool Warned(int32_t code) {
        for (const auto& m : book.GetErrors().Messages()) {
            if (m.Code == code) return true;
        }
        return false;
    }
};

}  // namespace qm::test
