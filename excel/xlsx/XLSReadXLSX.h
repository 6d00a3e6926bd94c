#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssUtils.h"

// Reads an .xlsx package into the workbook model: styles, shared strings, the workbook part and
// every worksheet's grid. Grid-sized content is streamed: each row, cell, column range, merged
// area and defined name is stored from its one reusable element as soon as its end tag is read.
namespace qm {

class TXLSErrorManager;
struct TXLSPlainCell;
class TXLSFormulaHandler;
struct TXssColor;
class TXssDataWorksheet;
class TXssFont;
class TXssManager;
class TXssFill;
class TXssBorder;
class TXssAutoFilter;
class TXssConditionalFormatting;
class TXssDXF;
class TXssPageSetup;
class TXssSortState;

namespace xlsx {
class TCT_Border;
class TCT_Cell;
class TCT_CellAlignment;
class TCT_Col;
class TCT_Color;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Font;
class TCT_MergeCell;
class TCT_Row;
class TCT_RPrElt;
class TCT_Rst;
class TCT_Workbook;
class TCT_Worksheet;
class TCT_Comment;
class TCT_Hyperlink;
class TCT_SheetViews;
class TCT_CustomSheetViews;
class TCT_AutoFilter;
class TCT_SortState;
class TCT_ConditionalFormatting;
class TCT_PageSetup;
class TXGDDocBase;
}  // namespace xlsx

// One master of a shared formula: its cell, its area and its tokens.
class TXLSSharedFormula {
public:
    int32_t MasterRow = 0;
    int32_t MasterCol = 0;
    int32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
    std::vector<std::uint8_t> Ptgs;
};

// The masters of the worksheet being read, by their "si". A map, so that a large si costs
// nothing: a hostile si="2000000000" must not grow a list to that size.
class TXLSSharedFormulaList {
public:
    void Add(int32_t si, int32_t masterRow, int32_t masterCol, int32_t col1, int32_t row1, int32_t col2,
             int32_t row2, const std::uint8_t* ptgs, int32_t size);
    // nullptr when no master had that si.
    const TXLSSharedFormula* Find(int32_t si) const;
    void Clear() { items_.clear(); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

private:
    std::unordered_map<int32_t, TXLSSharedFormula> items_;
};

// One cell as the grid would store it (see TXLSReadCell). A stored text is what the model keeps
// (escapes of the file decoded on reading it); a plain one is the cell's text.
struct TXLSCellValue : TXLSReadCell {
    bool TextStored = false;
    // The text stays where it is while the workbook is open (a shared string): no copy needed.
    bool TextLasts = false;
};

class TXLSReadXLSX {
public:
    // Receives the cells of a sheet in file order.
    using TCellSink = std::function<void(const TXLSCellValue& cell)>;

    TXLSReadXLSX(TXssManager& manager, TXLSFormulaHandler& formulas);
    ~TXLSReadXLSX();
    TXLSReadXLSX(const TXLSReadXLSX&) = delete;
    TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

    // Reads the whole package; the model keeps what was read before a failure.
    void LoadFromStream(TStream& stream);
    // The event road: styles, shared strings, the workbook part and the sheet list, no sheet's
    // grid. The package stays open on the stream for ReadCells.
    void OpenHead(TStream& stream);
    // The cells of the worksheet at the index, in file order, without storing them; a chart
    // sheet has none. Quiet: no warning (a second pass over a sheet).
    // aside: a long sheet's rows are filled on a thread of their own (TXLSCellScanner).
    void ReadCells(int32_t sheetIndex, bool quiet, const TCellSink& sink, bool aside = true);

    // The text of an ISO 8601 date, date-time or time as a serial in the given date system;
    // false when the text is none of these.
    static bool ISO8601ToSerial(std::string_view text, bool date1904, double& serial);
    // The text with the ECMA-376 escapes "_xHHHH_" decoded ("_x005F_" before one keeps it).
    static std::string DecodeEscapes(std::string_view text);
    // The text of an inline string cell (its runs joined, escapes decoded).
    static std::string InlineText(const xlsx::TCT_Cell& cell);
    // The same, escapes kept: the form the model keeps a formula's text result in.
    static std::string InlineStored(const xlsx::TCT_Cell& cell);
    static bool HasEscapes(std::string_view text) { return text.find("_x") != std::string_view::npos; }
    static std::string Decoded(std::string_view text) {
        return HasEscapes(text) ? DecodeEscapes(text) : std::string(text);
    }
    // A cell value's number, blanks around it and a leading '+' allowed; false for anything else
    // and for a number too large for a double.
    static bool ParseNumber(std::string_view text, double& value);

private:
    struct TFormulaArea {
        TXLSCellAreaRec Area;
        int32_t MasterCol = 0;
        int32_t MasterRow = 0;
        bool IsArray = true;
    };

    void HandleParseError(const std::string& text);
    // The shared string index of a t="s" cell; an index that is not a number fails the read,
    // naming the cell.
    int32_t SharedStringIndex(const xlsx::TCT_Cell& cell) const;
    // The package opened on the stream, then its styles, shared strings and workbook part.
    void ReadWorkbookParts(TStream& stream);
    void ReadStyles();
    void ReadSharedStrings();
    void ReadWorkbook();
    void ReadExternalLink(const std::string& id);
    void ReadSheets();
    // The model's sheets made from the workbook part's list.
    void ListSheets();
    void ReadWorksheet(const std::string& relId);

    // Everything of a sheet besides its grid: the worksheet's other children, the parts below
    // a sheet, and chartsheets. Decoration that does not resolve (a missing part, an index
    // beyond its list) gives a warning and is left out; it never stops the read.
    void ReadWorksheetParts(xlsx::TCT_Worksheet& ws);
    void ReadSheetPivotTables();
    void ReadChartsheet(const std::string& relId);
    void ReadComments(const std::string& relId);
    void HandleComment(xlsx::TCT_Comment& comment);
    void HandleHyperlink(xlsx::TCT_Hyperlink& hyperlink);
    void ReadTable(const std::string& relId);
    void ReadDrawing(const std::string& relId);
    void ReadDrawingImages();
    void ReadVmlDrawing(const std::string& relId);
    void ReadSheetViews(const xlsx::TCT_SheetViews& views);
    void ReadCustomSheetViews(const xlsx::TCT_CustomSheetViews& views);
    void ReadAutoFilter(const xlsx::TCT_AutoFilter& source, TXssAutoFilter& target);
    void ReadSortState(const xlsx::TCT_SortState& source, TXssSortState& target);
    void ReadConditionalFormatting(const xlsx::TCT_ConditionalFormatting& source, TXssConditionalFormatting& target);
    void ReadPageSetup(const xlsx::TCT_PageSetup& source, TXssPageSetup& target);
    // The differential format at the position, nullptr for none or (with a warning) one beyond.
    TXssDXF* DxfAt(int32_t index);
    // A warning once per part; kinds as the sheet-parts unit numbers them.
    void WarnPart(int kind, const std::string& text);
    // A part that did not read whole: said once per part, the cells load on without it.
    void LeavePartOut(const std::string& part, const std::string& reason);
    // After the unread parts are kept: every sheet object whose part was not kept goes.
    void DropObjectsOfLostParts();
    unsigned partWarned_ = 0;

    // Style conversions.
    void ConvertFont(const xlsx::TCT_Font& source, TXssFont& target);
    TXssFont* ConvertRunFont(const xlsx::TCT_RPrElt& source);
    void ConvertColor(const xlsx::TCT_Color& source, TXssColor& target) const;
    void ConvertFill(const xlsx::TCT_Fill& source, TXssFill& target);
    void ConvertBorder(const xlsx::TCT_Border& source, TXssBorder& target);
    void HandleSharedString(xlsx::TCT_Rst& item);
    void HandleDefinedName(xlsx::TCT_DefinedName& name);
    // A list position taken from a file: the item, or the default one with a warning.
    template <typename TList>
    auto StyleItem(TList& list, int32_t index, const char* what) -> decltype(list.GetItems(0));

    // The grid.
    void HandleCell(xlsx::TCT_Cell& cell);
    void HandleCellDirect(xlsx::TCT_Cell& cell);
    void HandleCellEvent(xlsx::TCT_Cell& cell);
    // HandleCellEvent of a plain cell straight from its texts; false (nothing done) for one
    // whose texts need the general road (a warning, a failure, a formula area).
    bool TakePlainCell(const TXLSPlainCell& cell);
    void HandleRow(xlsx::TCT_Row& row);
    void HandleCol(xlsx::TCT_Col& col);
    void HandleMergeCell(xlsx::TCT_MergeCell& merge);
    // Column and row of the cell (its "r", else the next place in the row); false to skip it.
    bool CellPosition(xlsx::TCT_Cell& cell, int32_t& col, int32_t& row);
    void StartRow();
    int32_t CellStyle(int32_t s);
    // The cached value of a formula cell or an area child into the helper.
    void SetFormulaResult(TXLSFormulaHelper& helper, xlsx::TCT_Cell& cell);
    // Encodes a shared master and keeps it; false (with a warning) when its text does not encode.
    bool AddSharedMaster(xlsx::TCT_Cell& cell, int32_t col, int32_t row);
    // The shifted tokens of a shared child into scratch_; false without a master covering it.
    bool SharedChildPtgs(int32_t si, int32_t col, int32_t row);
    const TFormulaArea* FindFormulaArea(int32_t col, int32_t row) const;
    void WarnOnce(int kind, const std::string& text);
    // A cell outside the sheet, skipped: counted, and said once at the sheet's end.
    void Outside(const std::string& what);
    void ReportOutside();
    int64_t outside_ = 0;
    std::string firstOutside_;

    TXssManager& manager_;
    TXLSFormulaHandler& formulas_;
    TXLSErrorManager& errors_;
    TXLSSharedFormulaList sharedFormulas_;
    std::vector<TFormulaArea> formulaAreas_;
    TXssDataWorksheet* sheet_ = nullptr;
    xlsx::TXGDDocBase* doc_ = nullptr;
    xlsx::TCT_Row* rowElement_ = nullptr;
    bool date1904_ = false;
    // Where the grid walk stands: the row of the open row element, the column after the last cell.
    bool inRow_ = false;
    bool rowValid_ = true;
    int32_t curRow_ = -1;
    int32_t lastRow_ = -1;
    int32_t nextCol_ = 0;
    std::vector<std::uint8_t> scratch_;
    std::string text_;
    unsigned warned_ = 0;
    // The event road.
    const TCellSink* sink_ = nullptr;
    bool quiet_ = false;
    std::string eventText_;
};

}  // namespace qm
