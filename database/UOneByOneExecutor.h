#pragma once
#include <memory>

#include "database/UDBHelper.h"
#include "database/UDBWriteExecutor.h"

namespace qm {

// "one_by_one": one prepared statement (insert, update or upsert by the
// write mode) executed per row, inside transactions committed every
// commit-interval rows when the dialect uses transactions. A failing row
// raises; the transaction goes on.
class TOneByOneExecutor : public TDBWriteExecutor {
public:
    void BeginWrite() override;
    void EndWrite() override;
    void ExecuteRow(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, std::string_view text) override;
    // A long text bound as it stands is bound where it lies, not copied.
    void SetLastingValue(std::int64_t row, std::size_t column, std::string_view text) override;
    // The views of a row not yet run become copies.
    void CopyLastingValues() override;
    // Keeps the query and makes the dialect of its connection's provider.
    void SetDataSet(TUniQuery* query) override;
    // Rolls back the open transaction: the rows since the last commit are dropped.
    std::int64_t AbortWrite() override;

    std::int64_t CommitInterval() const { return RowsPerExecution; }

private:
    // Its own transactions, committed every RowsPerExecution rows; none inside the writer's.
    bool UseTransaction() const { return dbHelper_->UseTransaction() && !OuterTransaction; }
    void ReadUseUnicode();
    void ResetConnectionState();
    void Commit();
    // lasting: the text's bytes stay until CopyLastingValues.
    void BindValue(std::size_t column, std::string_view text, bool lasting = false);
    // The row has run: its views are not read again.
    void DropViews();
    void LogRowDates();

    std::string dateLog_;
    std::string providerName_;
    bool useUnicode_ = false;
    std::unique_ptr<TDBHelper> dbHelper_;
    std::vector<TUniParam*> params_;
    bool viewsBound_ = false;
    // Rows executed since the last commit.
    std::int64_t uncommitted_ = 0;
};

}  // namespace qm
