#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "excel/model/XLSFormattedObj.h"
#include "excel/model/XssDataWorksheet.h"

namespace qm {

class TXLSColumns;

class TXLSColumn : public TXLSFormattedObj {
public:
    explicit TXLSColumn(TXLSColumns& owner);
    // Gives this column the format; a run of columns is split so that only this one changes.
    void ApplyFormat() override;

    TXLSColumns& Owner;
    int32_t Col = 0;
    int32_t Record = -1;  // the column record covering it, -1 when none
};

// The column records of a sheet through one reused column object.
class TXLSColumns {
public:
    // Default width of a column given a record of its own.
    static constexpr double DefaultWidth = 9.140625;

    TXLSColumns(TXssDataStyleSheet& styleSheet, TXssColumns& columns);
    // The shared column object, pointed at that column.
    TXLSColumn& Items(int32_t col);
    // The position of the record covering the column, or -1. Records are kept in column order.
    int32_t FindColumn(int32_t col) const;

    TXssDataStyleSheet& StyleSheet;
    TXssColumns& Columns;
    // Called with the first and last column whose format changed.
    std::function<void(int32_t first, int32_t last)> OnChange;

private:
    std::unique_ptr<TXLSColumn> column_;
};

}  // namespace qm
