#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "database/UUniDBReader.h"
#include "database/UUniDBWriter.h"
#include "foundation/UDateFormatParser.h"

namespace qm {

// Bound to one connection: creates the row reader, the row writer and the
// date-format parser of the connection's kind.
class TDBTransferObjectFactory {
public:
    void SetConnection(TUniConnection* connection) { connection_ = connection; }
    TUniConnection* GetConnection() const { return connection_; }
    // The kind of the connection's provider ("Oracle", "Sqlite").
    std::string GetDBKind() const;

    // A reader bound to the connection, its fetch size from the read-buffer
    // setting; the source options then give it its statement. The kind
    // "DB2" asks for its own reader class by name.
    std::unique_ptr<TUniDBReader> CreateReader() const;
    // The kind's "Writer" class (TOracleWriter for Oracle, TSqliteWriter for
    // Sqlite) bound to the connection; the table destination then hands it
    // its table model (TDBWriter::SetTableStruct).
    std::unique_ptr<TUniDBWriter> CreateWriter() const;

    // The date-format parser of a kind or provider name.
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);
    // The fetch size of a new reader: the read-buffer setting when it lies
    // in 1..65535, else 50.
    static int ReaderFetchSize(std::int64_t readBuffer);

private:
    TUniConnection& RequireConnection() const;

    TUniConnection* connection_ = nullptr;
};

}  // namespace qm
