#pragma once
#include <cstdint>

#include "foundation/UFilterDataReader.h"

namespace qm {

// Shows a window of the inner reader's rows: its row 1 is inner row FirstRow,
// and it shows at most WindowRows rows.
class TPartRowDataReader : public TFilterDataReader {
    QM_CLASS(TPartRowDataReader)
public:
    TPartRowDataReader(TDataReader* inner, std::int64_t firstRow, std::int64_t windowRows)
        : TFilterDataReader(inner), FirstRow(firstRow), WindowRows(windowRows) {}

    void GotoIndex(std::int64_t rowIndex) override { Inner->GotoIndex(rowIndex + FirstRow - 1); }
    std::int64_t GetRowIndex() override { return Inner->GetRowIndex() - FirstRow + 1; }
    // The rows left from FirstRow, at most WindowRows, never below 0; -1 (not
    // known) when the inner count is not known.
    std::int64_t GetRowCount() override;
    // Starts at the window's first row and ends with the window, also for a
    // source whose size is not known.
    bool HasNext() override;

    std::int64_t FirstRow;
    std::int64_t WindowRows;
};

}  // namespace qm
