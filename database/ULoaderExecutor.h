#pragma once
#include "database/UDBWriteExecutor.h"
#include "services/dac/UUniLoader.h"
#include "services/dac/UVirtualTable.h"

namespace qm {

// "loader": rows collected in an in-memory table and handed to the bulk
// loader every 2000 rows and at the end. A load is all or nothing; when it
// fails, its rows are reported as failed rows of a batch.
class TLoaderExecutor : public TDBWriteExecutor {
public:
    // Loads the rest, so that a failing last load is reported with its rows
    // like any other (EndWrite loads what a run without Flush leaves).
    void Flush() override;
    void BeginWrite() override;
    void EndWrite() override;
    void ExecuteRow(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, std::string_view text) override;
    // A row's values start empty, so that a rejected row leaves nothing behind.
    void ResetRow() override;
    // Keeps the query; the loader gets its connection.
    void SetDataSet(TUniQuery* query) override;
    std::int64_t AbortWrite() override;

    static constexpr std::int64_t RowsPerLoad = 2000;

    TUniLoader Loader;
    TVirtualTable RowTable;

private:
    void Load();

    std::vector<TValue> current_;
};

}  // namespace qm
