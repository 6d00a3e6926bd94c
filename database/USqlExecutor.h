#pragma once
#include <string>

namespace qm {

// Runs SQL script text on a connection.
class TSqlExecutor {
public:
    virtual ~TSqlExecutor() = default;
    // True when every statement ran; a failing statement raises its error.
    virtual bool Execute(const std::string& script) = 0;
};

}  // namespace qm
