#pragma once
#include <string>
#include <vector>

namespace qm {

// One row of an N-to-N item map: whether the source item takes part, and
// the destination it is written to (filled when the run selects it).
struct TItemMapItem {
    bool Included = false;
    std::string SourceName;
    std::string DestName;

    bool SameAs(const TItemMapItem& other) const {
        return Included == other.Included && SourceName == other.SourceName && DestName == other.DestName;
    }
};

using TItemMapItems = std::vector<TItemMapItem>;

}  // namespace qm
