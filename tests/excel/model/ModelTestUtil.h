#pragma once
#include <functional>
#include <string>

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

}  // namespace qm::test
