#pragma once
#include <string>

#include "foundation/UObject.h"

namespace qm {

// The provider object a logon keeps for its kind, created by class name. The
// connection finds its backend by ProviderName; these only name it.
class TUniProvider : public TObject {
    QM_CLASS(TUniProvider)
    virtual std::string GetProviderName() const = 0;
};

class TOracleUniProvider : public TUniProvider {
    QM_CLASS(TOracleUniProvider)
    std::string GetProviderName() const override { return "Oracle"; }
};

class TSQLiteUniProvider : public TUniProvider {
    QM_CLASS(TSQLiteUniProvider)
    std::string GetProviderName() const override { return "SQLite"; }
};

}  // namespace qm
