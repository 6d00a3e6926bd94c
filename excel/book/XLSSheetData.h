#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSColumn.h"
#include "excel/model/XLSFormattedObj.h"
#include "excel/model/XLSNames.h"
#include "excel/model/XLSRow.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/xls/BIFF5.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UValue.h"

// The sheet list of the workbook component and the cell access of one sheet: thin layers over
// the workbook model, rendering cell texts on demand.
namespace qm {

class TXLSFormulaHandler;
class TXLSWorkbook;
struct TXLSCellValue;
class TXssManager;
class TXssNumberFormat;

// One page break of the model; a wrapped break is a manual one. Position is the row (or column)
// of the break, First and Last the columns (or rows) it spans.
class TXLSPagebreak {
public:
    explicit TXLSPagebreak(TXssBreak& data) : Data(data) { data.man = true; }
    int32_t GetPosition() const { return Data.id; }
    void SetPosition(int32_t v) { Data.id = v; }
    int32_t GetFirst() const { return Data.min; }
    void SetFirst(int32_t v) { Data.min = v; }
    int32_t GetLast() const { return Data.max; }
    void SetLast(int32_t v) { Data.max = v; }
    TXssBreak& Data;
};
using TXLSHorizPagebreak = TXLSPagebreak;
using TXLSVertPagebreak = TXLSPagebreak;

// One wrapper per model break, made at construction.
class TXLSPagebreaks {
public:
    explicit TXLSPagebreaks(TXssPageBreaks& breaks);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TXLSPagebreak& Items(int32_t index) const;

private:
    std::vector<std::unique_ptr<TXLSPagebreak>> items_;
};

// Holders of the model objects they stand for.
struct TXLSHeaderFooter {
    TXssHeaderFooter& Data;
};
struct TXLSPane {
    TXssPane& Data;
};
struct TXLSSheetProtection {
    TXssSheetProtection& Data;
};

class TXLSPrintSettings {
public:
    explicit TXLSPrintSettings(TXssDataWorksheet& sheet)
        : Sheet(sheet), HeaderFooter{sheet.HeaderFooter}, HorizPagebreaks(sheet.RowBreaks), VertPagebreaks(sheet.ColBreaks) {}
    int32_t GetPaperSize() const { return Sheet.PageSetup.paperSize; }
    void SetPaperSize(int32_t v) { Sheet.PageSetup.paperSize = v; }

    TXssDataWorksheet& Sheet;
    TXLSHeaderFooter HeaderFooter;
    TXLSPagebreaks HorizPagebreaks;
    TXLSPagebreaks VertPagebreaks;
};

// The selected areas of a sheet: A1 and the active cell A1 at the start.
class TXLSSelectedAreas {
public:
    std::vector<TXLSCellAreaRec> Areas{XssUtils::SetAreaToCell(0, 0)};
    int32_t ActiveCol = 0;
    int32_t ActiveRow = 0;
};

// A picture placed on a sheet: the image as a file holds it, the extension of its type, and its
// place as the .xls drawing gives it (columns and rows; offsets in 1/1024 of a column's width and
// 1/256 of a row's height).
struct TXLSPicture {
    std::string Name;  // "Pict1_1.png"
    std::string Type;  // "png", "jpg", "bmp", "emf", "wmf"
    std::vector<std::uint8_t> Bytes;
    TDrwAnchor Anchor;
};

class TXLSWorksheet;

// The sheet's drawing part as the component places pictures on it.
class TXLSDrawing {
public:
    explicit TXLSDrawing(TXLSWorksheet& sheet) : Sheet(sheet) {}
    // Into the sheet's drawing, and reported to the workbook (InsertBIFFPicture) so that a BIFF
    // workbook's drawing layer shows it too; false when neither took it.
    bool AddPicture(const TXLSPicture& picture);
    // Into the sheet's drawing only (what reading a file found).
    bool AddToDrawing(const TXLSPicture& picture);
    TXLSWorksheet& Sheet;
};

class TXLSWorksheet : public TIndexObject {
    QM_CLASS(TXLSWorksheet)
public:
    TXLSWorksheet(TXLSWorkbook& workbook, TXssDataWorksheet& sheet);
    ~TXLSWorksheet() override;

    const std::string& GetName() const { return Sheet.Name; }
    // Cut to 31 characters; a name another sheet has (ignoring case) is refused with warning 3003.
    void SetName(std::string_view name);

    // Column first, then row, both 0-based.
    std::string AsString(int32_t col, int32_t row);
    // Numbers rendered with the cell's number format; everything else as AsString.
    std::string AsFmtString(int32_t col, int32_t row);
    // AsFmtString, but a number in the General format as its exact value (see ValueText): what
    // a load hands on.
    std::string AsLoadString(int32_t col, int32_t row);
    // The text of a cell: formatted (AsFmtString) or not (AsString); exact: a General number
    // with every digit it holds rather than the 15 shown (1234567890123456, not
    // 1.23456789012346E+15). The cell may come from this sheet or from a read that does not
    // store its cells.
    std::string ValueText(const TXLSCellValue& value, bool formatted, bool exact = false);
    // ValueText appended to out: a text or a formatted number goes there without a string of
    // its own (a load formats every cell).
    void AppendValueText(std::string& out, const TXLSCellValue& value, bool formatted, bool exact = false);
    // A number cell whose exact formatted text (AppendValueText with formatted and exact) is
    // GeneralText of its number: one in the General format.
    bool IsGeneralNumber(const TXLSCellValue& value) const;
    // The exact text of a number in the General format: a whole number as its integer, else the
    // shortest digits that read back as the number.
    static void AppendGeneralText(std::string& out, double value, char decimal);
    // The number of a stored cell that IsGeneralNumber; false for any other cell.
    bool GeneralNumberAt(int32_t col, int32_t row, double& number) const;
    // A text cell whose text AppendValueText gives as it stands (no escape of the file to decode).
    bool TextAsItStands(const TXLSCellValue& value) const;
    // Booleans, numbers and texts as such, errors as their text, nothing as the integer 0.
    TValue AsVariant(int32_t col, int32_t row);
    // Raises "Cell is missing/is of wrong type" for a cell without a formula.
    std::string AsFormula(int32_t col, int32_t row);
    void SetAsString(int32_t col, int32_t row, std::string_view text);
    void SetAsFloat(int32_t col, int32_t row, double value);

    // Recomputes the used area over the cells that hold a value and stores it.
    void CalcDimensions();
    // Lets the cell store compute its used area and stores it in the model sheet.
    void StoreDimension();
    int32_t FirstRow() const { return Sheet.GetDimension().Row1; }
    int32_t FirstCol() const { return Sheet.GetDimension().Col1; }
    int32_t LastRow() const { return Sheet.GetDimension().Row2; }
    int32_t LastCol() const { return Sheet.GetDimension().Col2; }
    bool IsEmpty();

    TObject* RequestObject(const std::type_info& cls) override;

    TXLSWorkbook& Workbook;
    TXssDataWorksheet& Sheet;
    TXLSCellMMU& Cells;
    TXLSRows Rows;
    TXLSColumns Columns;
    TXLSCell Cell;
    TXLSPrintSettings PrintSettings;
    // A sheet view of its own, made when the model sheet has none.
    std::unique_ptr<TXssSheetView> OwnView;
    // The model's first sheet view, or the sheet's own when the model has none.
    TXssSheetView* SheetView;
    TXLSPane Pane;
    TXLSSheetProtection Protection;
    TXLSSelectedAreas SelectedAreas;
    TXLSDrawing Drawing{*this};

    // The number format of a cell format index (the default one for an index out of range).
    TXssNumberFormat* NumberFormatOf(int32_t style) const;
    static bool IsGeneralFormat(TXssNumberFormat* format);

private:
    // The number text of a value in the cell's format, appended to out; `style` is the cell's
    // format index.
    void AppendNumber(std::string& out, double value, int32_t style, bool exact);
    // The stored cell; false when there is none.
    bool CellValue(int32_t col, int32_t row, TXLSCellValue& value) const;
    mutable std::string scratch_;
    int32_t NewCellStyle(int32_t col, int32_t row);
};

class TXLSWorkbook {
public:
    TXLSWorkbook(TXssManager& manager, TXLSFormulaHandler& formulas, TXLSErrorManager& errors,
                 const TFormatSettings& settings);
    virtual ~TXLSWorkbook();
    TXLSWorkbook(const TXLSWorkbook&) = delete;
    TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

    int32_t Count() const { return worksheets_.Count(); }
    TXLSWorksheet* Items(int32_t index) const { return static_cast<TXLSWorksheet*>(worksheets_.GetItems(index)); }
    TXLSWorksheet* operator[](int32_t index) const { return Items(index); }
    TXLSNames& Names() const;
    // A new sheet named UniqueName at the end.
    TXLSWorksheet* Add();
    void Insert(int32_t index, int32_t count);
    void Delete(int32_t index, int32_t count);
    // Ignoring case; nullptr when no sheet has the name.
    TXLSWorksheet* Find(std::string_view name) const;
    // "Sheet" and a number no sheet has yet.
    std::string UniqueName() const;
    // Returns false: only a BIFF workbook places pictures in its drawing layer.
    virtual bool InsertBIFFPicture(const TXLSPicture& picture, int32_t sheetIndex, const TDrwAnchor& offsets);

    // Worksheet objects for the model's sheets, the names compiled; called after every read.
    void AfterRead();
    // Every sheet stores its used area.
    void PrepareSave();
    // The date system of the workbook: serials count from 1904-01-01.
    bool Date1904() const;

    TXssManager& Manager;
    TXLSFormulaHandler& Formulas;
    TXLSErrorManager& Errors;
    // AsString and AsFmtString render with these.
    TFormatSettings Settings;
    // Present exactly while the workbook is in BIFF form.
    std::unique_ptr<TBIFFFileManager> BIFF;
    const std::string DefaultSheetName = "Sheet";

protected:
    // The worksheet list emptied, the flags reset and the BIFF manager freed.
    void ClearSheets();

private:
    // Formulas of every sheet compiled to tokens, so that sheet references can be shifted.
    void PrepareFormulas();
    void SheetsChanged(int32_t index, int32_t delta);

    TIndexObjectList worksheets_;
    bool formulasPrepared_ = false;
};

}  // namespace qm
