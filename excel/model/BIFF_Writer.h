#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/BIFF_Stream.h"
#include "excel/model/BIFF_Utils.h"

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

class TBIFFWriter {
public:
    explicit TBIFFWriter(TBIFFFileManager& manager);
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
    void PatchPosition(TBoundsheetData& entry);

    TBIFFFileManager& manager_;
    TXssManager& model_;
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
    TBIFFCodePage codePage_;
};

// Runs a writer over the manager; the manager's Write hook.
void WriteBiffWorkbook(TBIFFFileManager& manager, TStream* target);

}  // namespace qm
