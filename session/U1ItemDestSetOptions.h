#pragma once
#include <memory>
#include <string>

#include "session/UDestSetOptions.h"

namespace qm {

// The destination of 1-to-1 and N-to-1 sessions: one item, the whole set.
class T1ItemDestSetOptions : public TDestSetOptions {
    QM_CLASS(T1ItemDestSetOptions)
public:
    using TDestSetOptions::TDestSetOptions;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The item options' keys; they are refreshed when a page or a run needs them.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void SelectItem(const TReferableItems&) override {}
    std::string GetDestDescription() override { return ItemDestOptions->SummaryText(); }
};

}  // namespace qm
