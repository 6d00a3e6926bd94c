#pragma once
#include "database/UOracleWriter.h"

namespace qm {

// The writer of the embedded database: it picks its executor as the Oracle
// writer does.
class TSqliteWriter : public TOracleWriter {
    QM_CLASS(TSqliteWriter)
};

}  // namespace qm
