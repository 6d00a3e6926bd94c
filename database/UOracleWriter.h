#pragma once
#include "database/UUniDBWriter.h"

namespace qm {

// The writer of Oracle tables: array binding ("batch_operate") for the write
// modes Append and Replace, row by row ("one_by_one") for tables with binary
// LOB fields and for the other modes; tables with a BFILE column are refused.
class TOracleWriter : public TUniDBWriter {
    QM_CLASS(TOracleWriter)
public:
    // Some column of the table, written or not, has the type text "BFILE".
    bool HasBFileColumn();

protected:
    void SelectWriteMethod() override;
    // Raises "BFILE is not supported now." before the table is touched.
    void CheckDestination() override;
};

}  // namespace qm
