#pragma once
#include "database/UDBWriteExecutor.h"

namespace qm {

// "values_array": rows as SQL literals (escaped by the dialect), 100 in one
// multi-row statement in the form of the connection's provider ("insert all"
// for Oracle, "insert ignore into" for MySQL, one values list per row
// otherwise). A failed statement wrote none of its rows; they are run again
// one at a time, values bound, as the array-bound batch does.
class TValuesArrayExecutor : public TDBWriteExecutor {
public:
    void Flush() override;
    void BeginWrite() override;
    void EndWrite() override {}
    void ExecuteRow(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, std::string_view text) override;
    void ResetRow() override { row_.Reset(); }
    std::int64_t AbortWrite() override;

    static constexpr std::int64_t RowsPerStatement = 100;

private:
    void RunBatchSql();
    void Clear();

    std::string head_;
    TLiteralRow row_;
    std::string batchText_;
    std::string source_;  // the value's text for Literal, its buffer reused
    std::string providerName_;
};

}  // namespace qm
