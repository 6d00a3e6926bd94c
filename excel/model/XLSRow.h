#pragma once
#include <cstdint>
#include <memory>

#include "excel/model/XLSFormattedObj.h"

namespace qm {

class TXLSRows;

class TXLSRow : public TXLSFormattedObj {
public:
    explicit TXLSRow(TXLSRows& owner);
    void ApplyFormat() override;

    TXLSRows& Owner;
    int32_t Row = 0;
};

// The rows of a sheet through one reused row object.
class TXLSRows {
public:
    TXLSRows(TXssDataStyleSheet& styleSheet, TXLSCellMMU& cells);
    // The shared row object, pointed at that row.
    TXLSRow& Items(int32_t row);

    TXssDataStyleSheet& StyleSheet;
    TXLSCellMMU& Cells;

private:
    std::unique_ptr<TXLSRow> row_;
};

}  // namespace qm
