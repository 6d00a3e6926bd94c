#pragma once
#include <string>

namespace qm {

// One column of a table being created.
struct TFieldInfo {
    std::string Name;
    std::string DataType;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
};

}  // namespace qm
