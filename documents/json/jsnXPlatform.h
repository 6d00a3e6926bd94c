#pragma once
#include <cstddef>
#include <string>

namespace qm::jsnXPlatform {

// The bytes of a file; a file that does not exist gives none. Other failures
// raise EInOutError.
std::string LoadDataFromFile(const std::string& fileName);
// UTF-8 text from file bytes: the byte-order mark chooses UTF-8, UTF-16 LE or
// UTF-16 BE; without one the bytes are UTF-8. Invalid sequences become U+FFFD.
std::string LoadTextFromBuffer(std::string data);
std::string LoadTextFromFile(const std::string& fileName);

}  // namespace qm::jsnXPlatform
