#pragma once
#include <string>

#include "session/UItemMapOptions.h"

namespace qm {

// The item map of 1-to-1 sessions: one item, nothing to select or keep.
class T1To1ItemMapOptions : public TItemMapOptions {
    QM_CLASS(T1To1ItemMapOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel&) override { return true; }
    void SelectItem(std::size_t) override {}
};

}  // namespace qm
