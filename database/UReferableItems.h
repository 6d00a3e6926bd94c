#pragma once
#include <string>

namespace qm {

// One item of a set as the item map hands it to the destination side.
struct TReferableItems {
    std::string DestName;    // the destination item name
    std::string SourceName;  // the source item's title
};

}  // namespace qm
