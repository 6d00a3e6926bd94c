#pragma once
#include "foundation/UProgressMonitor.h"

namespace qm {

// The monitor of work without a window: it shows nothing.
class TMockProgressMonitor : public TProgressMonitor {
public:
    void SetTotal(std::int64_t) override {}
    void Progress(std::int64_t) override {}
    void Done(std::int64_t) override {}
    void Reset() override {}
    void SetTitle(const std::string&) override {}
    void SetStatus(const std::string&) override {}
};

}  // namespace qm
