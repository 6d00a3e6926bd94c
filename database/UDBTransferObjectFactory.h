#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/UDateFormatParser.h"

namespace qm {

class TUniConnection;

// Bound to one connection: creates the row reader, the row writer and the
// date-format parser of the connection's kind.
class TDBTransferObjectFactory {
public:
    void SetConnection(TUniConnection* connection) { connection_ = connection; }
    TUniConnection* GetConnection() const { return connection_; }
    // The kind of the connection's provider ("Oracle", "Sqlite").
    std::string GetDBKind() const;

    // The date-format parser of a kind or provider name.
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);
    // The fetch size of a new reader: the read-buffer setting when it lies
    // in 1..65535, else 50.
    static int ReaderFetchSize(std::int64_t readBuffer);

private:
    TUniConnection* connection_ = nullptr;
};

}  // namespace qm
