#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/component/UStreamedWorkbook.h"
#include "excel/xls/BIFF_Writer.h"

namespace qm {

class TSafeFileWriteStream;

// A new .xls workbook written as its rows arrive, for unloads that make a new file: each
// sheet's cell records go to a spool file beside the target as they come, with the shared
// strings and their index kept in memory (the format wants them before the sheets). Commit
// writes the workbook stream into a compound file beside the target (the globals as the model
// writer writes them, then each sheet with its spooled cells), reads it back and puts it in
// place. The spool is gone on every path; without Commit nothing of the new file remains.
class TXLSBiffStreamBook : public TStreamedWorkbook, private TBIFFStreamedCells {
public:
    explicit TXLSBiffStreamBook(const std::string& fileName);
    ~TXLSBiffStreamBook() override;
    TXLSBiffStreamBook(const TXLSBiffStreamBook&) = delete;
    TXLSBiffStreamBook& operator=(const TXLSBiffStreamBook&) = delete;

    const std::vector<std::string>& SheetNames() const override { return order_; }
    void AddSheet(const std::string& name, std::size_t position) override;

    // Each cell goes to the spool as it comes.
    void SetNumber(int32_t col, double value) override;
    void SetText(int32_t col, std::string_view text) override;
    void EndRow(int32_t row) override { row_ = row + 1; }

    // Writes the workbook, checks what it reads back and puts it in place.
    void Commit(const std::string& backupName) override;

    // Tests damage the written file here, before it is read back.
    static inline void (*OnWritten)(const std::string& tempName) = nullptr;

private:
    struct TSheetSpool {
        std::string Name;
        std::int64_t Offset = 0, Length = 0;  // of its records in the spool
        TXLSCellAreaRec Area;
        std::vector<std::uint16_t> Rows;  // rows that hold cells, ascending
        std::int64_t Cells = 0;
    };
    class TSpool;
    class TSharedTexts;

    void EndSheet();
    void Cell(int32_t row, int32_t col);
    TSheetSpool& SheetAt(int32_t workbookIndex) const;
    void CheckWritten(const std::string& tempName);

    int32_t SharedCount() const override;
    std::string_view SharedText(int32_t index) const override;
    TXLSCellAreaRec Dimension(int32_t sheet) const override;
    void Rows(int32_t sheet, const std::function<void(int32_t row)>& each) const override;
    void CopyCells(int32_t sheet, TXLSStream& stream) override;

    std::string fileName_;
    std::unique_ptr<TSpool> spool_;
    std::unique_ptr<TSharedTexts> texts_;
    std::vector<std::unique_ptr<TSheetSpool>> sheets_;  // in the order written
    std::vector<TSheetSpool*> workbook_;                 // in workbook order
    std::vector<std::string> order_;
    TSheetSpool* current_ = nullptr;
    int32_t row_ = 0;  // of the cells being written
    TBIFFCellRecords records_;
};

}  // namespace qm
