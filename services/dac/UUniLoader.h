#pragma once
#include <cstdint>
#include <string>

#include "services/dac/UUniConnection.h"
#include "services/dac/UVirtualTable.h"

namespace qm {

// Bulk load: every record of an in-memory table into a database table, the
// table's fields naming the columns. Runs as array inserts of up to
// BatchRows rows.
class TUniLoader {
public:
    explicit TUniLoader(TUniConnection* connection = nullptr) : connection_(connection) {}

    void SetConnection(TUniConnection* connection) { connection_ = connection; }
    TUniConnection* Connection() const { return connection_; }

    // The table as it stands in SQL (already quoted and qualified).
    std::string TableName;
    std::size_t BatchRows = 1000;

    // Loads all or nothing: outside a transaction the load runs in one of its
    // own; inside the caller's, each batch is all or nothing. Settles the
    // table's record being edited first. Returns the rows loaded.
    std::int64_t LoadFromDataSet(TVirtualTable& table);

private:
    TUniConnection* connection_;
};

}  // namespace qm
