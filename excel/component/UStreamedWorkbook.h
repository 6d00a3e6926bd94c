#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A new workbook written as its rows arrive rather than through the model: the .xlsx package
// (TXLSXStreamBook) or the .xls compound file (TXLSBiffStreamBook). Written beside the target
// and put in place by Commit; without Commit nothing of it remains.
class TStreamedWorkbook {
public:
    virtual ~TStreamedWorkbook() = default;

    // The sheets in workbook order.
    virtual const std::vector<std::string>& SheetNames() const = 0;
    // Ends the sheet being written and starts a new one, inserted at position in the workbook.
    virtual void AddSheet(const std::string& name, std::size_t position) = 0;

    // Cells of the current row, in column order (0-based); EndRow ends the row, the next one
    // follows it. A new sheet starts at row 0.
    virtual void SetNumber(int32_t col, double value) = 0;
    virtual void SetText(int32_t col, std::string_view text) = 0;
    virtual void EndRow(int32_t row) = 0;

    // The rest of the workbook, then the file in place; with a backup name, an existing file
    // is kept under it first.
    virtual void Commit(const std::string& backupName) = 0;
};

}  // namespace qm
