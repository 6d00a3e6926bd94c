#pragma once
#include <memory>
#include <string>

#include "session/UDestSetContainOptions.h"
#include "session/UDestSetOptions.h"

namespace qm {

// The destination of N-to-N sessions: every item gets its own output in the
// container. Only the container is kept in the session file; the item
// options are rebuilt from it before each item.
class TNItemDestSetOptions : public TDestSetOptions {
    QM_CLASS(TNItemDestSetOptions)
public:
    TNItemDestSetOptions(std::string itemType, std::unique_ptr<TDestOptions> itemDestOptions,
                         std::unique_ptr<TDestSetContainOptions> container)
        : TDestSetOptions(std::move(itemType), std::move(itemDestOptions)), Container(std::move(container)) {}

    void SaveToFile(const std::string& fileName, const std::string& section) override {
        Container->SaveToFile(fileName, section);
    }
    void LoadFromFile(const std::string& fileName, const std::string& section) override {
        Container->LoadFromFile(fileName, section);
    }
    bool SameAs(const TDataConvertModel& other) override;
    void Refresh() override { Container->Refresh(); }
    // The container points the item options at the item's output; they are
    // refreshed then.
    void SelectItem(const TReferableItems& items) override;
    std::string GetDestDescription() override { return Container->GetDestDescription(); }

    std::unique_ptr<TDestSetContainOptions> Container;
};

}  // namespace qm
