#include "foundation/UParameterUtil.h"

namespace qm::UParameterUtil {

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::size_t GetParamStr(std::string_view text, std::size_t pos, std::string& token) {
    const std::size_t n = text.size();
    token.clear();
    // Blanks, control characters and empty quote pairs before the token.
    for (;;) {
        while (pos < n && IsSeparator(text[pos])) ++pos;
        if (pos + 1 < n && text[pos] == '"' && text[pos + 1] == '"') {
            pos += 2;
            continue;
        }
        break;
    }
    while (pos < n && !IsSeparator(text[pos])) {
        if (text[pos] == '"') {
            ++pos;
            while (pos < n && text[pos] != '"') token += text[pos++];
            if (pos < n) ++pos;
        } else {
            token += text[pos++];
        }
    }
    return pos;
}

std::int32_t ParamCountOf(std::string_view text) {
    std::string token;
    std::size_t pos = GetParamStr(text, 0, token);
    std::int32_t count = 0;
    for (;;) {
        pos = GetParamStr(text, pos, token);
        if (token.empty()) return count;
        ++count;
    }
}

std::string ParamStrOf(std::string_view text, std::int32_t index) {
    std::string token;
    std::size_t pos = 0;
    for (std::int32_t i = 0;; ++i) {
        pos = GetParamStr(text, pos, token);
        if (i == index || token.empty()) return i == index ? token : std::string();
    }
}

}  // namespace qm::UParameterUtil
