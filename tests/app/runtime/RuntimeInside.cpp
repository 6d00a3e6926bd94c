/*
 * Throws, catches, captures and rethrows exceptions, and makes strings and objects, on the side
 * that has the C++ runtime inside it, for a caller to check on its own side.
 */
#include "RuntimeInside.h"

namespace qm::runtime_check {

TInsideError::TInsideError(const std::string& what) : std::runtime_error(what) {}
// Defined here and not in the header, so that the class's virtual table and type information are
// emitted in this library; the same holds for the two below.
TInsideError::~TInsideError() = default;
TShape::~TShape() = default;
TSquare::~TSquare() = default;

void ThrowInside(const std::string& what) {
    throw TInsideError(what);
}

void ThrowStdInside(const std::string& what) {
    throw std::runtime_error(what);
}

std::string CatchInside(const std::function<void()>& call) {
    const std::string owned(100, 'x');
    try {
        call();
    } catch (const std::exception& e) {
        // Position 100 is the end of the text, so substr adds "" and the result is what() alone;
        // the use keeps owned alive across the call.
        return e.what() + owned.substr(100);
    }
    return {};
}

namespace {
struct TCount {
    int& Count;
    // Runs on a plain return and on unwinding alike.
    ~TCount() { ++Count; }
};
}  // namespace

void PassThrough(const std::function<void()>& call, int& unwound) {
    const TCount count{unwound};
    call();
}

std::exception_ptr CaptureInside(const std::string& what) {
    try {
        ThrowInside(what);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::string RethrowInside(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::vector<std::string> TextsInside(std::vector<std::string> texts) {
    for (std::string& text : texts) text += std::string(64, '+');
    texts.emplace_back(200, '-');
    return texts;
}

TShape* NewSquare() {
    return new TSquare;
}

}  // namespace qm::runtime_check
