#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "excel/component/UExcelObject.h"

namespace qm {

class TXLSBook;
class TXLSCellSpool;
struct TXLSCellValue;
class TXLSWorksheet;

// A workbook read through the workbook component. The read workbook and what was measured of
// its sheets (row counts, first rows, the cells kept for the rows' pass) are kept by the run's
// holder (Holder, else the current one) under the file's name, so that every object opening the
// file within one run, the item's preparation and its rows, shares one read. Without a holder
// each opening reads the file.
class TNativeExcelObject : public TExcelObject {
    QM_CLASS(TNativeExcelObject)
public:
    TNativeExcelObject();
    ~TNativeExcelObject() override;

    // Raises "Can not read file "<path>" as Excel file: <reason>".
    void OpenFile() override;
    bool IsSheetSkipped(std::int32_t index) override;
    void LoadSheetNames() override;
    std::int32_t GetSheetRowCount(std::int32_t index) override;
    TStringList GetSheetFirstRow(std::int32_t index) override;
    void SetCurrentSheet(std::int32_t index) override;
    void BeginRead() override {}
    // Ends the event road's read of the current sheet.
    void EndRead() override;
    TValue GetValue(std::int32_t row, std::int32_t column) override;
    std::string GetText(std::int32_t row, std::int32_t column) override;
    std::string GetFormattedText(std::int32_t row, std::int32_t column) override;
    // On the event road without a text of the cell's own.
    void AppendFormattedText(std::int32_t row, std::int32_t column, std::string& out) override;
    // On the event road, a text cell whose text lasts (a shared string, a long text of a kept
    // sheet) and needs no decoding is given as it lies.
    bool AppendOrViewFormattedText(std::int32_t row, std::int32_t column, std::string& out,
                                   std::string_view& view) override;

    bool GeneralNumber(std::int32_t row, std::int32_t column, double& number) override;
    // On the event road only: a read into the model hands its dates on as texts.
    bool IsoDate(std::int32_t row, std::int32_t column, double& serial, bool& withTime) override;
    // On the event road with one look for the cell.
    bool AppendNumberOrText(std::int32_t row, std::int32_t column, std::string& out) override;

    // How many times this process read a file into a component (not taken from a holder).
    static std::int64_t ReadCount() { return reads_.load(); }

    std::shared_ptr<TXLSBook> Book;
    // A workbook's sheets are read cell by cell as their rows are asked for, without the
    // workbook model (the run's road); false: the whole workbook into the model (the pages
    // that show one). Sheets whose cells are out of order, and the .xls files the road can not
    // take (BIFF2-4, sheets not where the sheet list says), use the model.
    bool Streamed = false;
    // While a package (not an .xls file) is read: the share of its bytes read so far, 0 to 1.
    // Answering false ends the read with EAbort, so a page that reads on a worker thread can
    // give up a workbook nobody waits for. Runs on the reading thread.
    std::function<bool(double share)> OnReadProgress;
    // On the run's road, how many threads measure the other sheets of a workbook while the first
    // is measured (0: one sheet after the other). Each reads the workbook's head again, so only
    // a workbook whose shared strings take at most MeasureAheadStringBytes gets them.
    unsigned MeasureThreads = DefaultMeasureThreads();
    static constexpr std::size_t MeasureAheadStringBytes = 8 << 20;
    static unsigned DefaultMeasureThreads();

private:
    class TSheetStream;
    class TMeasureAhead;
    struct TWorkbookRead;

    // The file read into a new component, with nothing measured yet.
    std::shared_ptr<TWorkbookRead> ReadWorkbook();
    void ReadWatched(TXLSBook& book);
    void ReadModel();
    // The event road's measure of a sheet: its used area and first-row texts; false when its
    // cells are out of order (the model then sorts them).
    bool MeasureCells(TXLSWorksheet& sheet);
    // The formatted text of a cell of the event road's current row, appended to out (0-based).
    // With view: a text cell whose text lasts and needs no decoding goes there instead (true).
    bool AppendStreamedText(std::int32_t row, std::int32_t col, std::string& out, std::string_view* view = nullptr);
    // The event road's cell of the current row (0-based); false for an empty one.
    bool StreamedCell(std::int32_t row, std::int32_t col, TXLSCellValue& cell);
    // The worksheet of a listed sheet, found by name: skipped sheets shift the list.
    TXLSWorksheet* SheetOf(std::int32_t index) const;
    void Measure(TXLSWorksheet& sheet);
    // Starts measuring the sheets not yet measured, but the one at the worksheet index, on
    // threads of their own (see MeasureThreads).
    void MeasureAhead(std::int32_t first);
    TXLSWorksheet* Current();
    // IsoDate of a cell of the sheet.
    bool IsoDateOf(TXLSWorksheet& sheet, const TXLSCellValue& cell, double& serial, bool& withTime);
    // 'D' for a number format that shows a date as "yyyy-mm-dd", 'T' for one that shows
    // "yyyy-mm-dd hh:mm:ss", 0 for any other; the last few formats met are remembered.
    char IsoDateForm(TXLSWorksheet& sheet, std::int32_t style);

    struct TIsoDateForm {
        std::int32_t Index = -1;
        char TimeSeparator = 0;
        std::string Code;
        char Form = 0;
    };
    TIsoDateForm isoForms_[4];
    std::size_t nextIsoForm_ = 0;

    // The workbook in Book and what was measured of it, shared with the holder; none before Open.
    // Objects sharing it use it on one thread at a time.
    std::shared_ptr<TWorkbookRead> read_;
    // Event road: the stream of the current sheet.
    std::unique_ptr<TSheetStream> stream_;
    std::unique_ptr<TMeasureAhead> ahead_;
    TXLSWorksheet* current_ = nullptr;
    static inline std::atomic<std::int64_t> reads_{0};
};

}  // namespace qm
