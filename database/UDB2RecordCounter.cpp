/*
 * Reads the server's version through its own query and tells whether it is version 6. The
 * connection must be set first; the answer is kept in Version.
 */
#include "database/UDB2RecordCounter.h"

#include "services/dac/UUniQuery.h"

namespace qm {

TDB2RecordCounter::TDB2RecordCounter() : query_(std::make_unique<TUniQuery>()) {}

TDB2RecordCounter::~TDB2RecordCounter() = default;

void TDB2RecordCounter::SetConnection(TUniConnection* connection) {
    query_->SetConnection(connection);
}

void TDB2RecordCounter::ReadVersion() {
    Version.clear();
    try {
        query_->SetSQL("select VERSIONNUMBER from sysibm.sysversions");
        query_->Open();
        if (!query_->Eof()) Version = query_->Fields(0).AsString();
    } catch (const std::exception&) {
        // An unknown version allows counting.
    }
    query_->Close();
}

bool TDB2RecordCounter::IsVersion6() {
    // An empty Version means not yet known, so a failed read is tried again on the next call.
    if (Version.empty()) ReadVersion();
    return !Version.empty() && Version[0] == '6';
}

}  // namespace qm
