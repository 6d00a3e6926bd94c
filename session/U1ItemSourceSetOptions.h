#pragma once
#include <memory>
#include <string>

#include "session/USourceSetOptions.h"

namespace qm {

// The source of a 1-to-1 session: its one item is the whole set.
class T1ItemSourceSetOptions : public TSourceSetOptions {
    QM_CLASS(T1ItemSourceSetOptions)
public:
    using TSourceSetOptions::TSourceSetOptions;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The item options' keys; they are refreshed when a page or a run needs them.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void SelectItem(std::size_t) override {}
    std::size_t GetItemCount() override { return 1; }
    std::string GetSourceDescription() override { return ItemSourceOptions->GetSourceDescription(); }
};

}  // namespace qm
