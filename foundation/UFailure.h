#pragma once
#include <exception>
#include <string>

#include "foundation/Exception.h"

namespace qm {

// A value a column of the destination would not take. The message names the
// code that refused it, for the debug log; Reason is what the user reads.
class EColumnValueError : public Exception {
public:
    EColumnValueError(const std::string& where, std::string reason)
        : Exception(where + "\r\n" + reason), Reason(std::move(reason)) {}
    std::string Reason;
};

// The failure says the program itself is wrong (a broken precondition, a bad
// cast, an index out of range), not its input or its surroundings: only such
// a failure is worth an exception report.
bool IsProgramFault(const std::exception& e) noexcept;

}  // namespace qm
