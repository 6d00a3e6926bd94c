#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/BIFF_Stream.h"
#include "excel/model/XLSCellMMU.h"
#include "excel/xls/BIFF_Utils.h"

// Reads an .xls workbook (BIFF2 to BIFF8) into the workbook model and the
// BIFF-side objects of the file manager: one record at a time from one
// buffer, cells straight into the cell stores, the records the model does not
// hold into the record storages for writing back.
namespace qm {

class TBIFFFileManager;
class TRecordStorage;
class TSheet;
class TXssDataWorksheet;
class TXssManager;
class TXssXF;
class TXLSEventCell;

// Receives the cells of a sheet read cell by cell; a text is valid until the next cell.
using TBIFFCellSink = std::function<void(const TXLSReadCell& cell)>;

class TBIFFReader {
public:
    explicit TBIFFReader(TBIFFFileManager& manager);
    ~TBIFFReader();
    TBIFFReader(const TBIFFReader&) = delete;
    TBIFFReader& operator=(const TBIFFReader&) = delete;

    // Reads the whole workbook; with nullptr, the file named by the manager.
    void Read(TStream* source);
    void Reset();
    void FreeSharedFormulas() { sharedFormulas_.clear(); }
    // The event road: the workbook globals only (strings, formats, cell formats, sheet list);
    // the stream stays open for ReadSheetCells. A BIFF2-4 file is one worksheet: every record
    // but its cells. False, with the model half read, when the file needs the whole read: sheets
    // not where the list puts them, a macro or VB sheet, a BIFF4 workbook, or a BIFF2-4 sheet
    // that gives a format after a cell.
    bool ReadHead(TStream* source);
    // The cells of the worksheet at the index, in file order, from its place in the stream to
    // its EOF, without storing them; they decode as the whole read decodes them. Quiet: no
    // warning (a second pass over a sheet).
    void ReadSheetCells(int32_t index, bool quiet, const TBIFFCellSink& sink);

    bool DrawingsRaw = true;

private:
    struct TSharedFormula {
        std::uint16_t Row1 = 0, Row2 = 0;
        std::uint8_t Col1 = 0, Col2 = 0;
        std::vector<std::uint8_t> Tokens;
    };
    struct TSheetName {
        std::string Name;
        std::uint8_t Hidden = 0;
        std::uint8_t Type = 0;     // 0 worksheet, 2 chart, 6 VB module, 1 macro sheet
        std::uint32_t Offset = 0;  // of its BOF in the stream
    };

    // ---- the record at hand ----
    // "Record data is too short" unless the record holds n bytes.
    void Need(int32_t n) const;
    std::uint8_t B(int32_t at) const { return buf_[static_cast<std::size_t>(at)]; }
    std::uint16_t W(int32_t at) const;
    std::uint32_t D(int32_t at) const;
    double F(int32_t at) const;
    // Reads the data of the record whose header was just read.
    void ReadData();
    // Reads the next record (header and data) into the buffer; false at the end.
    bool NextRecord();
    // A record that holds no cell data (user name, windows, printing and the like): one that does
    // not parse is skipped with a warning instead of failing the read.
    static bool IsSettingRecord(std::uint16_t id);
    // A BIFF8 workbook holds at least the 21 standard XFs; some writers leave the last ones out.
    void AddMissingStandardXFs();
    // At the first row or cell record of a worksheet, the place of the rows in the sheet's
    // record store.
    void MarkCells(std::uint16_t id);
    // Warning 6109 for the record at hand, once per record id.
    void SkipRecord(const std::string& why);
    // For a cell record of a worksheet that is shorter than its kind needs: warning 6109 naming
    // the sheet, the cell and the record (unless quiet), and true, so that the cell is passed
    // over; false for any other failure.
    bool SkipShortCell(const std::exception& e);
    void KeepRaw();
    void Slot();
    void Marker(std::uint16_t id);
    // A workbook setting (BIFF5 on) of at least size bytes: put in its slot; false below BIFF5.
    bool Setting(int32_t size);
    bool V5() const { return version_ >= xvExcel50; }
    bool Biff8() const { return version_ == xvExcel97; }
    // 8-bit text: through the code page below BIFF8, widened (Latin-1) in BIFF8.
    std::string Text8(int32_t at, int32_t count) const;
    // A flag byte at `at`, then count characters; advances `at`.
    std::string FlaggedText(int32_t& at, int32_t count) const;
    void ReportError(int32_t code);
    void Progress();

    // ---- loop ----
    // Opens the workbook stream and takes its version.
    void Open(TStream* source);
    // Where the record just announced runs over the BOF where the sheet list puts the next
    // substream (a damaged stream): that place, at which the read goes on after the record, as
    // the cells' pass reads the next sheet from there; else -1.
    std::int32_t ListedBofInRecord();
    // The same for the record `id` from start to end (its header to its data's end).
    std::int32_t ListedBofWithin(std::uint16_t id, std::int64_t start, std::int64_t end);
    // Where the sheet list puts the substream after the one being read; -1: none listed.
    std::int64_t NextListedOffset() const;
    // Where the record just read starts (its data read).
    std::int64_t RecordStart() { return static_cast<std::int64_t>(stream_.Position()) - 4 - recLen_; }
    // The BOF just read lies inside the listed sheet being read: past its start, and before the
    // place the list gives the next sheet, where a BOF stands, or anywhere after the start of the
    // list's last sheet.
    bool InsideListedSheet();
    // The BOF just read lies before the place the list gives the first sheet, where a BOF
    // stands, and at no listed place: that substream is no sheet, and the cells' pass never reads
    // it. The read goes on at the listed place after it (resumeAt_), with a warning.
    bool BeforeFirstListedSheet();
    // The offset is where the sheet list puts the next substream, and a BOF stands there: that
    // sheet starts there.
    bool AtNextListedBof(std::int64_t offset);
    // A BOF record starts at the stream's offset; the stream stays where it was.
    bool BofAt(std::int64_t offset);
    void ReadRecords();
    void Dispatch();
    void ReadBIFF4();
    // A record of a BIFF4 worksheet file, which the reduced path reads; false at its EOF.
    bool DispatchBIFF4();
    // The head of a BIFF2-4 file (see ReadHead).
    bool ReadPlainHead();
    // On the head of a BIFF2-4 file: whether the record is a cell, to be passed over; a record
    // the cells' texts depend on after a cell, or a second substream, refuses the file.
    bool PassCellInHead(std::uint16_t id);
    void ReadBOF();
    void ReadEOF();

    // ---- globals ----
    void ReadBoundSheet();
    void ReadName();
    void ReadFilePass();
    void ReadXCT();
    void ReadWriteAccess();
    void ReadWindow1();
    void ReadDrawingGroup();

    // ---- strings and styles ----
    void ReadSST();
    void ReadFont();
    void ReadFontBIFF4();
    void AddFont();
    void ReadFormat();
    void ReadFormatBIFF4();
    void ReadXF();
    void ReadXF5();
    void ReadXFBIFF4();
    void AddXF(std::unique_ptr<TXssXF> xf);
    void ReadStyle();
    void ReadPalette();

    // ---- sheets and cells ----
    TXssDataWorksheet& Sheet();
    TSheet* BiffSheet();
    int32_t Style(int32_t xf) const { return xf + 1; }
    // The model's event cell, reset and placed, for DirectRead.
    TXLSEventCell& EventCell(int32_t col, int32_t row);
    void AddFloat(int32_t col, int32_t row, int32_t style, double value);
    void AddText(int32_t col, int32_t row, int32_t style, const std::string& text);
    // Into the cell store, or to the sink on the event road.
    void AddBlank(int32_t col, int32_t row, int32_t style);
    void AddStringIndex(int32_t col, int32_t row, int32_t style, int32_t index);
    void AddBoolErr(int32_t col, int32_t row, int32_t style, bool isError, std::uint8_t value);
    void StoreFormulaCell();
    // The checks of the cell store, then the cell to the sink.
    void Emit(TXLSReadCell& cell);
    // The cell records of the event road; a nested substream (an embedded chart) is passed over.
    // A BIFF4 worksheet file reads fewer kinds.
    bool IsCellRecord(std::uint16_t id) const;
    // The error of a record that failed on the event road, numbered as the whole read numbers it.
    [[noreturn]] void RaiseRecordError(int32_t start, std::uint16_t id, const std::exception& e);
    void ReadLabel();
    void ReadLabelBIFF4();
    void ReadMulRK();
    void ReadMulBlank();
    void ReadBoolErr();
    // A boolean or error cell, to the store, the sink or the DirectRead event.
    void BoolErrCell(int32_t col, int32_t row, int32_t style, bool isError, std::uint8_t value);
    void ReadLabelSST();
    void ReadFormula();
    // FORMULA of BIFF2 (0x0006 in its own form), BIFF3 and BIFF4: the cached result as a value.
    void ReadOldFormula();
    void StoreFormula(int32_t col, int32_t row, int32_t xf, int32_t tokenLength);
    void SetFormulaTokens(int32_t tokenLength);
    bool ReadStringResult(std::string& text);
    void ReadSharedFormula();
    void ResolveSharedFormula(int32_t masterRow, int32_t masterCol, int32_t col, int32_t row);
    void ReadRow();
    void ReadColInfo();
    void ReadDimensions();
    void ReadMergedCells();
    void ReadHyperlink();
    void ReadSelection();
    void ReadWindow2();
    void ReadPane();
    void ReadSetup();
    void ReadPageBreaks(bool vertical);
    void ReadHeaderFooter();
    void ReadWsBool();
    void KeepChartObject();
    // A substream nested in a worksheet, from the BOF just read up to and with its EOF, kept in
    // place as an embedded chart is.
    void KeepNestedSubstream();
    // The records that follow, kept in place as read, up to the EOF that closes depth open BOFs
    // (0: the next record is the BOF) or to the place the sheet list gives the next sheet.
    void KeepNestedRecords(int32_t depth);
    // The sheet's drawing unit reads MSODRAWING and what belongs to it; it is given the NOTE.
    void ReadDrawing();
    void ReadNote();
    // The record and the following records of the ids given, into a feature store.
    void KeepWithFollowers(class TBIFFKeptRecords& store, std::initializer_list<std::uint16_t> followers);

    TXssManager& model_;
    TBIFFFileManager& manager_;
    TXLSStream stream_;
    std::vector<std::uint8_t> buf_;
    int32_t sheetIndex_ = -1;
    std::vector<TSheetName> sheetNames_;
    int32_t substream_ = -1;
    // A worksheet's BOF was read and its EOF not yet.
    bool inWorksheet_ = false;
    std::uint16_t recId_ = 0;
    int32_t recLen_ = 0;
    std::vector<TSharedFormula> sharedFormulas_;
    std::vector<std::uint8_t> pendingArray_;
    int32_t numFmtBase_ = 0;
    std::vector<std::string> biff4Formats_;
    int32_t biff4FormatCount_ = 0;
    bool biff4FormatsStored_ = false;
    TRecordStorage* storage_ = nullptr;
    bool keep_ = false;
    bool stop_ = false;
    // Where the read goes on after the record at hand (a BOF the sheet list passes over); -1: on.
    std::int64_t resumeAt_ = -1;
    bool skipView_ = false;
    TXssDataWorksheet* sheet_ = nullptr;
    TExcelVersion version_ = xvNone;
    TBIFFCodePage codePage_;
    int32_t fontRecords_ = 0;
    int32_t recordCount_ = 0;
    int32_t progress_ = 0;
    std::vector<std::uint16_t> skippedIds_;  // told in this substream (or sheet's cells pass)
    bool cellsMarked_ = false;
    // The event road: the sink of the sheet being read, the sheets' places, the globals' end.
    const TBIFFCellSink* sink_ = nullptr;
    bool quiet_ = false;
    bool head_ = false;
    int32_t xfLimit_ = 0;  // the cell formats the file gave
    std::vector<int32_t> worksheets_;  // of each model sheet, its entry in sheetNames_
    bool plain_ = false;      // a BIFF2-4 file: one worksheet, the whole stream
    bool biff4Sheet_ = false;  // read by the reduced BIFF4 path
    bool cellSeen_ = false;    // on a plain file's head
    bool refused_ = false;
};

}  // namespace qm
