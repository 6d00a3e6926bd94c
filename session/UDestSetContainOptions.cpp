/*
 * Makes one file name of an item name: "a/b\c" becomes "a_b_c".
 */
#include "session/UDestSetContainOptions.h"

namespace qm {

std::string TDestSetContainOptions::ItemToFileName(const std::string& name) {
    std::string result = name;
    for (char& c : result)
        if (c == '\\' || c == '/') c = '_';
    return result;
}

}  // namespace qm
