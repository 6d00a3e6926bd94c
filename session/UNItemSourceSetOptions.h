#pragma once
#include <memory>
#include <string>

#include "session/USourceSetChoiceOptions.h"
#include "session/USourceSetOptions.h"

namespace qm {

// The source of N-to-1 and N-to-N sessions: the items its set choice names
// (the files of a folder, the tables of a schema), one after the other in
// the one item options object.
class TNItemSourceSetOptions : public TSourceSetOptions {
    QM_CLASS(TNItemSourceSetOptions)
public:
    static inline const std::string SetTypeNTo1 = "SetTypeNTo1";
    static inline const std::string SetTypeNToN = "SetTypeNToN";

    // setType: SetTypeNTo1 or SetTypeNToN; the item options take it too.
    TNItemSourceSetOptions(std::string itemType, std::string setType,
                           std::unique_ptr<TSourceOptions> itemSourceOptions,
                           std::unique_ptr<TSourceSetChoiceOptions> setChoice);

    // The set choice, then the item options.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The set choice; the item options (for N-to-N only when the file keeps a
    // column map); then the first item becomes the item options' source.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void Refresh() override { SetChoice->Refresh(); }
    void AfterConvertItems(const TStringList& succeeded) override { SetChoice->AfterConvertItems(succeeded); }
    // The set choice configures the item options for item index; an N-to-N
    // item takes all its columns unless the columns are mapped.
    void SelectItem(std::size_t index) override;
    std::size_t GetItemCount() override { return SetChoice->GetItemCount(); }
    std::string GetSourceDescription() override { return SetChoice->GetSetName(); }

    std::ptrdiff_t IndexOfItem(const std::string& name) { return SetChoice->IndexOfItem(name); }
    const TStringList& GetItems() { return SetChoice->GetItems(); }
    std::string GetDestItemName(const std::string& sourceItem) {
        return SetChoice->ItemToDestName(sourceItem);
    }

    std::string SetType;
    std::unique_ptr<TSourceSetChoiceOptions> SetChoice;
};

}  // namespace qm
