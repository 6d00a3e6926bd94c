#pragma once
#include <string>
#include <string_view>

namespace qm::URegistryUtil {

// A string value under the current user's key (opened, or created, first).
// A missing value is written empty and read as empty; a key that cannot be
// opened reads as empty; a value of another type raises ERegistryException.
std::string ReadUserString(std::string_view key, std::string_view name);

}  // namespace qm::URegistryUtil
