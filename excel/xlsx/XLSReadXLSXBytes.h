#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

// Byte searches of the readers that take a part's content from the parser's buffer.
namespace qm {

// The first c in b[from, n), or n.
inline std::size_t XLSFindByte(const char* b, std::size_t from, std::size_t n, char c) {
    if (from >= n) return n;
    // Most searches of a cell's tags stop at the very next byte.
    if (b[from] == c) return from;
    const void* hit = std::memchr(b + from, c, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - b) : n;
}

// The first `what` in b[from, n), or n.
inline std::size_t XLSFindText(const char* b, std::size_t from, std::size_t n, std::string_view what) {
    if (from >= n) return n;
    const std::size_t hit = std::string_view(b + from, n - from).find(what);
    return hit == std::string_view::npos ? n : from + hit;
}

}  // namespace qm
