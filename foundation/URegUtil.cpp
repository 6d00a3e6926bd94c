/*
 * Reads and writes registry string values; a key that can't be opened makes the write do nothing.
 */
#include "foundation/URegUtil.h"

#include "foundation/URegistryUtil.h"
#include "platform/registry/URegistry.h"

namespace qm::URegUtil {

std::string ReadUserString(std::string_view key, std::string_view name) {
    return URegistryUtil::ReadUserString(key, name);
}

void WriteUserString(std::string_view key, std::string_view name, std::string_view value) {
    TRegistry reg;
    try {
        if (!reg.OpenKey(key, true)) return;
    } catch (const ERegistryException&) {
        return;
    }
    // Outside the try, so a failure to store reaches the caller.
    reg.WriteString(name, value);
}

}  // namespace qm::URegUtil
