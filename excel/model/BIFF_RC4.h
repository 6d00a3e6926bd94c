#pragma once
#include <cstddef>
#include <cstdint>

// The RC4 stream cipher of the .xls password-to-open encryption.
namespace qm {

struct TRC4State {
    std::uint8_t S[256];
    std::uint8_t I;
    std::uint8_t J;
};

namespace BIFF_RC4 {
void RC4Setup(const std::uint8_t* key, int32_t keyLength, TRC4State& state);
// Encrypting and decrypting are the same call; the state carries on between calls.
void RC4Crypt(std::uint8_t* buffer, std::int64_t length, TRC4State& state);
// Moves the key stream on over bytes that stay as they are.
void RC4Skip(std::int64_t length, TRC4State& state);
}  // namespace BIFF_RC4

}  // namespace qm
