#pragma once
#include <string>
#include <string_view>

namespace qm::URegUtil {

// As URegistryUtil::ReadUserString.
std::string ReadUserString(std::string_view key, std::string_view name);
// Writes a string value, creating the key; nothing when the key cannot be
// opened. Raises ERegistryException when the value cannot be stored.
void WriteUserString(std::string_view key, std::string_view name, std::string_view value);

}  // namespace qm::URegUtil
