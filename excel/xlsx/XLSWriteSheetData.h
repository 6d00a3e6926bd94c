#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "excel/xlsx/XLSWriteXLSX.h"
#include "excel/xlsx/spreadsheetml/XgdXlsxBase.h"

// The streamed content of one worksheet: its rows and cells (from the cell store, or in direct
// write from the component's OnWriteCell handler), its column ranges and its comments part.
namespace qm {

class TXLSFormulaHelper;
class TXssComments;

namespace xlsx {
class TCT_Cell;
class TCT_Col;
class TCT_Comments;
class TCT_Row;
class TCT_SheetData;
}  // namespace xlsx

class TXLSWriteSheetData {
public:
    TXLSWriteSheetData(TXLSWriteXLSX& writer, TXssDataWorksheet& sheet, xlsx::TCT_SheetData& sheetData,
                       xlsx::TCT_Comments& comments);

    // Chooses the cell source and installs the row, cell and comment events.
    void Prepare();
    // The comments part of the sheet under its part.
    void WriteComments(TOPCItem& sheetPart);

    void NextStoredRow(xlsx::TCT_Row& row, bool& more);
    void NextStoredCell(xlsx::TCT_Cell& cell, bool& more);
    void NextEventRow(xlsx::TCT_Row& row, bool& more);
    void NextEventCell(xlsx::TCT_Cell& cell, bool& more);
    void NextColumn(xlsx::TCT_Col& col, bool& more);
    void NextComment(xlsx::TCT_Comment& comment, bool& more);

    // A number as the package writes it: "." whatever the locale, and exactly the double.
    static void NumberText(double value, std::string& out);

    TXLSWriteXLSX& Writer;
    TXssManager& Manager;
    TXssDataWorksheet& SheetModel;
    xlsx::TCT_SheetData& SheetDataElement;
    xlsx::TCT_Comments& CommentsElement;
    int32_t ColumnIndex = 0;
    int32_t CommentIndex = 0;

private:
    void CopyFormula(xlsx::TCT_Cell& cell, const TXLSFormulaHelper& helper, int32_t col, int32_t row);

    std::vector<int32_t> authorIds_;  // per comment of the sheet
};

}  // namespace qm
