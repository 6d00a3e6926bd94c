#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/Exception.h"

namespace qm::test {

// The message of the exception the call raises; "" when it raises none.
inline std::string What(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

using Bytes = std::vector<std::uint8_t>;

// The number token (0x1F and the double) of both token forms.
inline Bytes NumPtg(double value) {
    Bytes out{0x1F};
    std::uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    out.insert(out.end(), raw, raw + 8);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace qm::test
