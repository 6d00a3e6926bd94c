#pragma once
#include <cstddef>
#include <string>

#include "session/UItemMapDestColumnOptions.h"

namespace qm {

// The destination side of a "Tables To Files" map: each item goes to a file
// of its own.
class TFileItemMapDestColumnOptions : public TItemMapDestColumnOptions {
    QM_CLASS(TFileItemMapDestColumnOptions)
public:
    // The source set's destination name of the item. An item whose file name
    // an earlier included item already takes gets "_2", "_3", ... appended
    // (logged), so that no file is written twice.
    std::string GetDestItemName(std::size_t index) override;
    // Without a column map of its own the item writes every source column.
    void ItemSelected(const std::string& sourceName) override;

private:
    std::string SetDestName(std::size_t index);
    std::string FileNameOf(const std::string& destName);
};

}  // namespace qm
