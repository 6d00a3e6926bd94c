#pragma once
#include <string>

#include "foundation/UStringList.h"
#include "services/dac/UDacProvider.h"
#include "services/dac/UDataSet.h"
#include "services/dac/UUniConnection.h"

namespace qm {

// The catalogue as rows. Kinds and their columns:
//   "Tables":       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE", "VIEW")
//   "Columns":      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, POSITION, DATA_TYPE,
//                   DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE (1/0), DEFAULT_VALUE
//   "Indexes":      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA,
//                   INDEX_NAME, UNIQUE (1/0)
//   "IndexColumns": TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA,
//                   INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, SORT_ORDER ("ASC", "DESC")
// Restrictions (name=value, an empty value narrows nothing): TABLE_CATALOG,
// TABLE_SCHEMA, TABLE_NAME, and TABLE_TYPE, COLUMN_NAME or INDEX_NAME by kind.
// An empty TABLE_SCHEMA means the connection's own schema. Values are bound,
// never pasted into SQL; Oracle compares them exactly, SQLite without case.
class TUniMetaData : public TDataSet {
public:
    explicit TUniMetaData(TUniConnection* connection = nullptr) : connection_(connection) {}

    void SetConnection(TUniConnection* connection) { connection_ = connection; }
    TUniConnection* Connection() const { return connection_; }

    std::string MetaDataKind;
    TStringList Restrictions;

    // Raises for an unknown kind or restriction.
    void Open();
    void Close();
    std::int64_t RecordCount() const { return static_cast<std::int64_t>(rows_.Rows.size()); }

private:
    bool FetchRow(std::vector<TValue>& row) override;

    TUniConnection* connection_;
    TDacRows rows_;
    std::size_t next_ = 0;
};

}  // namespace qm
