#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::jsnXXHash {

// The published 32-bit xxHash of a byte buffer.
std::uint32_t HashBuffer(const void* buffer, std::size_t length, std::uint32_t seed = 0);

}  // namespace qm::jsnXXHash
