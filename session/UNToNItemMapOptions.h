#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "session/UItemMapDestColumnOptions.h"
#include "session/UItemMapItem.h"
#include "session/UItemMapOptions.h"
#include "session/UItemMapSourceColumnOptions.h"

namespace qm {

// The item map of N-to-N sessions: a list of source items, each written to
// its own destination item. The source column says which items take part,
// the destination column what each is written to.
class TNToNItemMapOptions : public TItemMapOptions {
    QM_CLASS(TNToNItemMapOptions)
public:
    static inline const std::string ToBeCreated = "To Be Created";

    TNToNItemMapOptions(std::unique_ptr<TItemMapSourceColumnOptions> sourceColumn,
                        std::unique_ptr<TItemMapDestColumnOptions> destColumn);

    // The source column, then the destination column.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void SetSourceSetOptions(TSourceSetOptions* sourceSet) override;
    void SetDestSetOptions(TDestSetOptions* destSet) override;
    // The included items.
    std::size_t GetItemCount() override;
    // The n-th included item becomes current in both sets, with its
    // destination name.
    void SelectItem(std::size_t n) override;
    void AfterConvertItem(std::size_t) override { DestColumn->AfterConvertItem(); }

    // The position in Items of the n-th included item; raises
    // "TNToNItemMapOptions.GetOriginIndex(n)" when there is none.
    std::size_t GetOriginIndex(std::size_t n) const;

    TItemMapItems Items;
    std::unique_ptr<TItemMapSourceColumnOptions> SourceColumn;
    std::unique_ptr<TItemMapDestColumnOptions> DestColumn;
};

}  // namespace qm
