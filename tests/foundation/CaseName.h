#pragma once
// The name of a parameterised test's case made from a text (a file, a format, a description):
// letters and digits stand, everything else becomes '_'.
#include <cctype>
#include <string>

namespace qm::test {

inline std::string CaseName(std::string text) {
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return text;
}

}  // namespace qm::test
