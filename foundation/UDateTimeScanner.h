#pragma once
#include <memory>
#include <string_view>

#include "foundation/UDateTime.h"

namespace qm {

// TryScanDateTime by one pattern and settings read once: a load reads every date of a column by
// the same pattern.
class TDateTimeScanner {
public:
    TDateTimeScanner(std::string_view pattern, const TFormatSettings& fs);
    ~TDateTimeScanner();
    TDateTimeScanner(TDateTimeScanner&&) noexcept;
    TDateTimeScanner& operator=(TDateTimeScanner&&) noexcept;

    bool TryScan(std::string_view text, TDateTime& result) const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace qm
