#pragma once
// Workbooks for the Excel source's tests, made of literal parts by the fixture script.
#include <string>
#include <vector>

#include "XlsxFixture.h"

namespace qm::test {

using TRows = std::vector<std::vector<std::string>>;

inline std::string ColumnLetters(int col) {
    std::string letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters;
}

// The sheet data of rows starting at the given 0-based row and column: texts that read as
// numbers become numbers, others inline strings, "" no cell.
inline std::string SheetData(const TRows& rows, int firstRow = 0, int firstCol = 0) {
    std::string xml;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string rowRef = std::to_string(firstRow + static_cast<int>(r) + 1);
        xml += "<row r=\"" + rowRef + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& v = rows[r][c];
            if (v.empty()) continue;
            const std::string ref = ColumnLetters(firstCol + static_cast<int>(c)) + rowRef;
            const bool number = v.find_first_not_of("0123456789.-") == std::string::npos;
            xml += number ? "<c r=\"" + ref + "\"><v>" + v + "</v></c>"
                          : "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml;
}

// A package of the named sheets; returns its path.
inline std::string Workbook(const TTempDir& dir, const std::string& name,
                            const std::vector<std::pair<std::string, TRows>>& sheets) {
    TXlsxParts parts;
    for (const auto& [sheet, rows] : sheets) parts.Sheets.emplace_back(sheet, SheetXml(SheetData(rows)));
    return parts.Write(dir, name);
}

}  // namespace qm::test
