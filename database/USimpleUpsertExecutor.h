#pragma once
#include "database/UDBWriteExecutor.h"

namespace qm {

// "simple_upsert": per row an update with the row's values as SQL literals
// (escaped by the dialect), then an insert when the update touched no row.
// No transaction of its own.
class TSimpleUpsertExecutor : public TDBWriteExecutor {
public:
    void BeginWrite() override;
    void EndWrite() override {}
    void ExecuteRow(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, std::string_view text) override;
    void ResetRow() override;

private:
    TLiteralRow update_;
    TLiteralRow insert_;
};

}  // namespace qm
