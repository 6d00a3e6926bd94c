#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/model/XssUtils.h"

// Writes the workbook model as an .xlsx package. Each part is filled into the element objects
// of one document and written by them; rows, cells, columns, shared strings, defined names,
// merged areas, hyperlinks and comments are handed to the elements one at a time through their
// write events, so the memory a save needs does not grow with the sheet.
namespace qm {

class TOPCItem;
class TXLSFormulaHandler;
class TXssBorder;
class TXssDataWorksheet;
class TXssFill;
class TXssFont;
class TXssManager;
class TXssXFs;
struct TXssColor;
struct TXssFontRun;

namespace xlsx {
class TCT_AutoFilter;
class TCT_Border;
class TCT_Color;
class TCT_Comment;
class TCT_ConditionalFormatting;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Font;
class TCT_Hyperlink;
class TCT_MergeCell;
class TCT_Pane;
class TCT_RPrElt;
class TCT_Rst;
class TCT_Selection;
class TCT_SortState;
class TCT_Xf;
template <typename T>
class TXGDList;
class TXGDDocXLSX;
}  // namespace xlsx

class TXLSWriteSheetData;

class TXLSWriteXLSX {
public:
    // The workbook part's content type when the package keeps a macro project.
    static constexpr std::string_view MacroEnabledContentType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
    // Those of a template and of a macro-enabled template.
    static constexpr std::string_view TemplateContentType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
    static constexpr std::string_view MacroTemplateContentType =
        "application/vnd.ms-excel.template.macroEnabled.main+xml";
    // The workbook part's type for a package read with type `read` (empty: a new one); empty
    // for the plain workbook's.
    static std::string_view WorkbookContentType(std::string_view read, bool macros);
    static constexpr std::string_view VbaProjectRelationship =
        "http://schemas.microsoft.com/office/2006/relationships/vbaProject";

    TXLSWriteXLSX(TXssManager& manager, TXLSFormulaHandler& formulaHandler);
    ~TXLSWriteXLSX();
    TXLSWriteXLSX(const TXLSWriteXLSX&) = delete;
    TXLSWriteXLSX& operator=(const TXLSWriteXLSX&) = delete;

    // Cells of the event cell's sheet come from the manager's OnWriteCell handler.
    bool DirectWrite = false;

    // The whole package; exceptions of any part pass to the caller, the stream then holding an
    // incomplete package.
    void SaveToStream(TStream& stream);

    // Model values into element objects, shared by the parts.
    static void CopyColor(const TXssColor& color, xlsx::TCT_Color& element);
    static void CopyRunFont(const TXssFont& font, xlsx::TCT_RPrElt& element);
    static void CopyFont(const TXssFont& font, xlsx::TCT_Font& element);
    static void CopyFill(const TXssFill& fill, xlsx::TCT_Fill& element);
    static void CopyBorder(const TXssBorder& border, xlsx::TCT_Border& element);
    // The text in pieces of its font runs (positions in UTF-16 units); text before the first run
    // becomes a piece without run properties.
    static void CopyRichText(std::string_view text, const TXssFontRun* runs, int32_t runCount, xlsx::TCT_Rst& element);

    TXssManager& Manager;
    TXLSFormulaHandler& FormulaHandler;
    TXssDataWorksheet* CurrentSheet = nullptr;
    TOPCItem* CurrentSheetPart = nullptr;
    int32_t StreamCount = 0;
    int32_t StreamIndex = 0;
    int32_t MergedCellIndex = 0;
    int32_t HyperlinkIndex = 0;
    std::unique_ptr<xlsx::TXGDDocXLSX> Document;

private:
    friend class TXLSWriteSheetData;

    void Save(TStream& stream);
    void WriteAppProperties();
    void WriteStyles();
    void CopyXfs(const TXssXFs& formats, xlsx::TXGDList<xlsx::TCT_Xf>& list, bool cellFormats);
    void WriteWorksheet(TXssDataWorksheet& sheet);
    void WriteChartsheet(TXssDataWorksheet& sheet);
    void WriteSharedStrings();
    void WriteConnections() {}
    void WriteWorkbook();
    std::string WriteExternalLink(int32_t n);
    std::string WriteDrawing(TOPCItem& sheetPart);
    std::string WriteVmlDrawing(TOPCItem& sheetPart);
    std::string WritePrinterSettings(TOPCItem& sheetPart);
    void WritePivotTables(TOPCItem& sheetPart);
    void CopySheetParts(xlsx::TXGDDocXLSX& doc);
    // A root's namespace declarations: the main namespace, and the relationships one when rel.
    void SetRootNamespaces(bool rel);

    void NextSharedString(xlsx::TCT_Rst& item, bool& more);
    void NextDefinedName(xlsx::TCT_DefinedName& item, bool& more);
    void NextHyperlink(xlsx::TCT_Hyperlink* item, bool& more);
    void NextMergedCell(xlsx::TCT_MergeCell* item, bool& more);

    int32_t tableCount_ = 0;  // table ids run over the workbook
};

}  // namespace qm
