#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/BIFF_Stream.h"
#include "excel/xls/BIFF_Utils.h"

// The BIFF8 writer: the workbook model and the records kept from reading
// turned back into a workbook stream. The record storages fix the order:
// records the model holds are made anew, markers expand into record groups,
// everything else is written back byte for byte.
namespace qm {

class TBIFFFileManager;
class TXssManager;
class TXssDataWorksheet;
class TSheet;
class TXssPageBreaks;
class TXLSFormulaHelper;
struct TXLSRowRecord;

// Cell records of a sheet in row order: runs of RK numbers and of blanks side by side in a row
// become MULRK and MULBLANK; every other cell is a record of its own. Each record is built in
// place and handed over whole.
class TBIFFCellRecords {
public:
    using TSink = std::function<void(std::uint16_t id, const std::uint8_t* data, std::size_t size)>;
    explicit TBIFFCellRecords(TSink sink) : sink_(std::move(sink)) {}
    void Blank(int32_t col, int32_t row, std::uint16_t xf);
    // RK when the number survives it, else NUMBER.
    void Number(int32_t col, int32_t row, std::uint16_t xf, double value);
    // LABELSST of a shared string.
    void SharedText(int32_t col, int32_t row, std::uint16_t xf, std::uint32_t index);
    // A record of its own (a boolean, an error, a formula): the open run ends first.
    void Single(std::uint16_t id, const std::vector<std::uint8_t>& data);
    // Ends the open run; at the end of the sheet.
    void Flush();

private:
    void Join(std::uint16_t id, int32_t col, int32_t row, const std::uint8_t* item, std::size_t size);

    TSink sink_;
    std::uint16_t run_ = 0;  // 0x00BD MULRK, 0x00BE MULBLANK
    int32_t row_ = -1, first_ = -1, next_ = -1;
    // The open run's record: row, first column, the items of a row's 256 columns, last column.
    std::uint8_t data_[4 + 256 * 6 + 2];
    std::size_t size_ = 0;
};

// The cells and shared strings of a workbook written as a stream: they stand outside the model,
// whose sheets hold none, and the writer takes them from here.
class TBIFFStreamedCells {
public:
    virtual ~TBIFFStreamedCells() = default;
    virtual int32_t SharedCount() const = 0;
    virtual std::string_view SharedText(int32_t index) const = 0;
    // The used area of the sheet at the index; Row1 < 0 when it holds no cell.
    virtual TXLSCellAreaRec Dimension(int32_t sheet) const = 0;
    // The rows of the sheet that hold cells, ascending.
    virtual void Rows(int32_t sheet, const std::function<void(int32_t row)>& each) const = 0;
    // The sheet's cell records onto the stream.
    virtual void CopyCells(int32_t sheet, TXLSStream& stream) = 0;
};

class TBIFFWriter {
public:
    explicit TBIFFWriter(TBIFFFileManager& manager, TBIFFStreamedCells* streamed = nullptr);
    // The compound file goes to target, or to the manager's file when target is null.
    void WriteToStream(TStream* target);

    // The XF record of model cell format s: the default format is XF 15.
    static int32_t XFIndex(int32_t style) { return style == 0 ? 15 : style - 1; }
    // The RK form of value, only when it decodes to the identical double.
    static bool ToRK(double value, std::uint32_t& rk);

private:
    struct TBoundsheetData {
        int32_t index;  // in the sheet list, or in the chart list
        int32_t position;
        bool chart;
    };

    void CheckStyleSheet() const;
    void WriteGlobals();
    void WriteGlobalRecord(const class TBIFFRecord& record);
    void WriteStyles();
    void WriteFonts();
    void WriteFormats();
    void WriteXFs();
    void WriteStyleRecords();
    void WritePalette();
    void WriteBoundsheets();
    void WriteSST();
    void WriteSheet(int32_t index);
    void WriteDimensions();
    void WriteSheetProtection();
    void WriteGuts();
    void WriteWsBool();
    void WriteSetup();
    void WriteWindow2();
    void Window2(std::vector<std::uint8_t>& data) const;
    void WritePane();
    void WriteSelections();
    void WritePageBreaks(std::uint16_t id, const TXssPageBreaks& breaks, const char* kind);
    void WriteHeaderFooter(std::uint16_t id, const std::string& text, const char* kind);
    void WriteMargins();
    void WriteHyperlinks();
    void WriteFeatHeadr(const TSheet& sheet);
    // Reports warning 6006 naming what was cut to fit a record or the format.
    void Cut(const std::string& what);
    // The error's byte; an error of no kind the format has (a damaged file's) goes as #N/A,
    // counted for the warning.
    std::uint8_t ErrorByte(TXssCellError error);
    std::string SheetText() const;
    // A cell text, cut to the format's 32,767 characters (counted for one warning).
    std::u16string LongText(std::string_view text);
    void WriteColumns();
    // The XF index of a model cell format in the file being written.
    int32_t Xf(int32_t style) const;
    // The Excel 5.0 variant: records of its own, or left out; false where BIFF8 handling serves.
    bool WriteGlobalRecord5(const class TBIFFRecord& record);
    bool WriteSheetRecord5(const class TBIFFRecord& record);
    void WriteStyles5();
    void Label5(std::vector<std::uint8_t>& data, std::string_view text);
    void FormulaValue5(std::vector<std::uint8_t>& data);
    // UTF-8 as Windows-1252 bytes, cut to limit characters (counted).
    std::string Ansi(std::string_view text, std::size_t limit);
    void WriteRows();
    void WriteMergedCells();
    void WriteCells();
    void WriteFormula(int32_t col, int32_t row, int32_t xf);
    // The formula's BIFF8 tokens; returns the expression's size (extra data follows it).
    std::size_t BiffTokens(const TXLSFormulaHelper& helper, std::vector<std::uint8_t>& tokens);
    void Record(std::uint16_t id, const std::vector<std::uint8_t>& data);
    void Record(std::uint16_t id, const std::uint8_t* data, std::size_t size);
    void PatchPosition(TBoundsheetData& entry);

    void WriteRowRecord(int32_t row, int32_t lastCol, const TXLSRowRecord* record);

    TBIFFFileManager& manager_;
    TXssManager& model_;
    TBIFFStreamedCells* streamed_;
    TXLSStream stream_;
    std::vector<TBoundsheetData> boundsheets_;
    int32_t sheetIndex_ = -1;
    TXssDataWorksheet* sheet_ = nullptr;
    bool namesWritten_ = false;
    int32_t textsCut_ = 0;
    int32_t dataTableCells_ = 0;
    bool biff5_ = false;
    int32_t formulasAsValues_ = 0;
    int32_t charsReplaced_ = 0;
    int32_t unknownErrors_ = 0;
    TBIFFCodePage codePage_;
};

// Runs a writer over the manager; the manager's Write hook.
void WriteBiffWorkbook(TBIFFFileManager& manager, TStream* target);
// The workbook stream alone, not in a compound file, onto target: the model's sheets with the
// cells and shared strings of streamed.
void WriteBiffWorkbookStream(TBIFFFileManager& manager, TBIFFStreamedCells& streamed, TStream& target);

}  // namespace qm
