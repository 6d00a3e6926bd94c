#pragma once
// A library with a C++ runtime of its own, hidden inside it (as the program's engine has), and what
// it passes to callers that use the shared runtime (as the window's module does).
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::runtime_check {

// Its type's description lives inside, with its destructor.
class TInsideError : public std::runtime_error {
public:
    explicit TInsideError(const std::string& what);
    ~TInsideError() override;
    int Code = 7;
};

struct TShape {
    virtual ~TShape();
};
struct TSquare : TShape {
    ~TSquare() override;
    int Side = 3;
};

// Throws TInsideError, or a plain std::runtime_error, from inside.
void ThrowInside(const std::string& what);
void ThrowStdInside(const std::string& what);
// Runs call inside a frame that owns a text; what() of the std::exception it caught ("" for none).
std::string CatchInside(const std::function<void()>& call);
// Runs call inside a frame whose destructor counts, letting whatever call throws go on.
void PassThrough(const std::function<void()>& call, int& unwound);
// A TInsideError captured inside; an error captured outside, rethrown and caught inside.
std::exception_ptr CaptureInside(const std::string& what);
std::string RethrowInside(std::exception_ptr error);
// Each text with a long tail, then one more text: every string grown and made inside.
std::vector<std::string> TextsInside(std::vector<std::string> texts);
TShape* NewSquare();

}  // namespace qm::runtime_check
