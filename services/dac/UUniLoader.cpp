/*
 * Loads an in-memory table into a database table through one prepared INSERT whose parameters p1,
 * p2 and so on follow the table's fields in order. Records are copied into the parameter arrays
 * batch by batch, and each batch runs as one array execution, inside a transaction that is opened
 * here unless the caller already holds one.
 */
#include "services/dac/UUniLoader.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "services/dac/UDacSqlText.h"
#include "services/dac/UUniQuery.h"

namespace qm {

std::int64_t TUniLoader::LoadFromDataSet(TVirtualTable& table) {
    if (!connection_) throw Exception("Connection is not defined");
    if (TableName.empty()) throw Exception("Loader table name is not set");
    const std::vector<TFieldDef>& fields = table.FieldDefs();
    if (fields.empty()) throw Exception("Loader table has no fields");
    table.CheckBrowseMode();
    const std::size_t total = table.RecordCount();
    if (total == 0) return 0;

    std::string columns, values;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        columns += (i ? "," : "") + UDacSqlText::QuoteIdent(fields[i].Name);
        values += (i ? ",:p" : ":p") + std::to_string(i + 1);
    }
    TUniQuery query(connection_);
    query.SetSQL("insert into " + TableName + " (" + columns + ") values (" + values + ")");
    TUniParams& params = query.Params();
    // A NULL carries no type of its own, so the parameter declares the field's type for it.
    for (std::size_t i = 0; i < fields.size(); ++i) params[i].DataType = fields[i].DataType;

    const bool ownTransaction = !connection_->InTransaction();
    if (ownTransaction) connection_->StartTransaction();
    try {
        const std::size_t batch = std::max<std::size_t>(BatchRows, 1);
        params.SetValueCount(std::min(batch, total));
        // With 2500 records and BatchRows 1000 the passes send 1000, 1000 and 500 rows; the last
        // leaves old values in slots 500 to 999, which Execute(500) does not run.
        for (std::size_t first = 0; first < total; first += batch) {
            const std::size_t rows = std::min(batch, total - first);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::vector<TValue>& record = table.Record(first + r);
                for (std::size_t f = 0; f < fields.size(); ++f) params[f].SetValue(r, record[f]);
            }
            query.Execute(rows);
        }
        if (ownTransaction) connection_->Commit();
    } catch (...) {
        if (ownTransaction && connection_->InTransaction()) connection_->Rollback();
        throw;
    }
    return static_cast<std::int64_t>(total);
}

}  // namespace qm
