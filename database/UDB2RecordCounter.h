#pragma once
#include <memory>
#include <string>

namespace qm {

class TUniConnection;
class TUniQuery;

// Reads the DB2 server version once, to know whether the server is a
// version 6, which cannot count the records of a statement.
class TDB2RecordCounter {
public:
    TDB2RecordCounter();
    ~TDB2RecordCounter();

    void SetConnection(TUniConnection* connection);
    // Empties the version and reads it; an error leaves it empty.
    void ReadVersion();
    bool IsVersion6();

    std::string Version;

private:
    std::unique_ptr<TUniQuery> query_;
};

}  // namespace qm
