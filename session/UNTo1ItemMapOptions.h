#pragma once
#include <string>

#include "session/UItemMapOptions.h"

namespace qm {

// The item map of N-to-1 sessions: every source item goes to the one
// destination, which the first item opens and the last one finishes.
class TNTo1ItemMapOptions : public TItemMapOptions {
    QM_CLASS(TNTo1ItemMapOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel&) override { return true; }
    void SelectItem(std::size_t index) override;
};

}  // namespace qm
