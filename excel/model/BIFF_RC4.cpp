/*
 * Implements the RC4 key stream. The setup permutes the 256-byte table by the key, and one shared
 * generator then feeds either an XOR over a buffer or a plain skip. The table and both indices
 * live in the caller's state, so successive calls go on with the same stream.
 */
#include "excel/model/BIFF_RC4.h"

#include <utility>

namespace qm::BIFF_RC4 {

// The key must hold at least one byte, since key[0] is read before keyLength is looked at.
void RC4Setup(const std::uint8_t* key, int32_t keyLength, TRC4State& state) {
    for (int n = 0; n < 256; ++n) state.S[n] = static_cast<std::uint8_t>(n);
    state.I = state.J = 0;
    std::uint8_t j = 0;
    for (int n = 0, k = 0; n < 256; ++n) {
        j = static_cast<std::uint8_t>(j + key[k] + state.S[n]);
        std::swap(state.S[n], state.S[j]);
        if (++k >= keyLength) k = 0;
    }
}

namespace {

// Runs the key stream over length bytes, handing each key byte to use.
template <typename Use>
void Generate(std::int64_t length, TRC4State& state, Use use) {
    std::uint8_t i = state.I, j = state.J;
    std::uint8_t* s = state.S;
    for (std::int64_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        use(n, s[static_cast<std::uint8_t>(s[i] + s[j])]);
    }
    state.I = i;
    state.J = j;
}

}  // namespace

void RC4Crypt(std::uint8_t* buffer, std::int64_t length, TRC4State& state) {
    Generate(length, state, [buffer](std::int64_t n, std::uint8_t key) { buffer[n] ^= key; });
}

void RC4Skip(std::int64_t length, TRC4State& state) {
    Generate(length, state, [](std::int64_t, std::uint8_t) {});
}

}  // namespace qm::BIFF_RC4
