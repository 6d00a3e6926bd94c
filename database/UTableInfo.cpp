/*
 * Turns a list entry's text into yes or no; from_chars must consume all of it, so "12x" and empty
 * text read as false.
 */
#include "database/UTableInfo.h"

#include <charconv>

#include "foundation/UUtf8.h"

namespace qm {

bool TTableInfo::Flag(const TStringList& list, const std::string& column) {
    const std::string text = list.Values(column);
    if (UUtf8::SameTextAscii(text, "true")) return true;
    long long n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && n != 0;
}

}  // namespace qm
