#include "foundation/UFailure.h"

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace qm {

bool IsProgramFault(const std::exception& e) noexcept {
    return dynamic_cast<const std::logic_error*>(&e) != nullptr ||
           dynamic_cast<const std::bad_cast*>(&e) != nullptr ||
           dynamic_cast<const std::bad_typeid*>(&e) != nullptr ||
           dynamic_cast<const std::bad_function_call*>(&e) != nullptr ||
           dynamic_cast<const std::bad_optional_access*>(&e) != nullptr ||
           dynamic_cast<const std::bad_variant_access*>(&e) != nullptr;
}

}  // namespace qm
