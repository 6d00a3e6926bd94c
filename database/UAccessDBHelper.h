#pragma once
#include "database/UDBHelper.h"

namespace qm {

// The dialect of Access: bracketed names, "select top n", no upsert.
class TAccessDBHelper : public TDBHelper {
    QM_CLASS(TAccessDBHelper)

public:
    std::string QuoteName(const std::string& name) const override;
    bool HasStringToDateFunction() const override { return false; }
    std::string LimitRows(const std::string& sql, std::int64_t count) const override;
    std::string GetBlobTypeNames() const override { return "OLE Object"; }
    std::string GetClobTypeNames() const override { return "Memo"; }
};

// "select top n" + the statement after its first "select" (any case); a
// statement without one is returned as it is.
std::string LimitRowsWithTop(const std::string& sql, std::int64_t count);

}  // namespace qm
