#include "foundation/URegistryUtil.h"

#include "platform/registry/URegistry.h"

namespace qm::URegistryUtil {

std::string ReadUserString(std::string_view key, std::string_view name) {
    TRegistry reg;
    try {
        if (!reg.OpenKey(key, true)) return {};
    } catch (const ERegistryException&) {
        return {};
    }
    if (reg.ValueExists(name)) return reg.ReadString(name);
    reg.WriteString(name, "");
    return {};
}

}  // namespace qm::URegistryUtil
