#pragma once
#include <cstdint>
#include <string>

#include "foundation/UDataReader.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/UStringList.h"

namespace qm {

// A source of rows from a database table or query.
class TDBReader : public TDataReader {
    QM_CLASS(TDBReader)
public:
    std::int64_t GetRowCount() override { return RowCount; }
    int GetFieldCount() override { return static_cast<int>(FieldNames.Count()); }
    // "From Table: " [schema "."] table, or "From Query: " and the statement,
    // its middle elided beyond 256 characters.
    std::string GetSourceDescription() override;
    // The table name in lower case and "_bad.csv", in the documents folder's
    // "Quillmoor" folder.
    std::string GetBadFileName() override;
    // Rows fetched per round trip.
    virtual void SetFetchRows(std::int32_t rows) = 0;
    virtual std::int32_t GetFetchRows() = 0;

    std::string SourceKind;                    // "Table" or "Query"
    TLobConvertOptions* LobOptions = nullptr;  // not owned; null reads LOBs as text
    std::string Sql;
    std::string Schema;
    std::string Table;
    std::int64_t RowCount = 0;  // set by the concrete reader when it counts
    TStringList FieldNames;
};

}  // namespace qm
