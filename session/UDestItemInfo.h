#pragma once
#include <string>

namespace qm {

// One destination item as the field map or a session file gives it.
struct TDestItemInfo {
    std::string Name;
    std::string Format;  // date or number format
    std::string NullIf;  // the text that stands for NULL
    bool IsNumber = false;

    void Clear() { *this = TDestItemInfo(); }
};

}  // namespace qm
