// The program's engine carries the C++ runtime inside it and the window's module uses the shared
// one, in one process. What the module and the engine pass each other must survive that:
// exceptions both ways (by their own type and by a standard base), captured exceptions, strings
// and containers made on one side and grown and freed on the other, and casts of objects made on
// the other side. Built without the sanitizers, whose runtime would replace the shared one.
#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "RuntimeInside.h"

namespace {

int failures = 0;

#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

using namespace qm::runtime_check;

void TheArrangementIsTheProgramsOwn() {
    // The inside library neither shows a runtime symbol nor needs the shared runtime; this
    // program uses the shared one.
    void* inside = ::dlopen(QM_RUNTIME_INSIDE_MODULE, RTLD_LAZY | RTLD_NOLOAD);
    CHECK(inside != nullptr);
    if (inside) {
        for (const char* symbol : {"__cxa_throw", "_ZTISt9exception", "_Znwm", "__gxx_personality_v0"})
            if (::dlsym(inside, symbol) != nullptr) {
                std::fprintf(stderr, "the inside library shows %s\n", symbol);
                ++failures;
            }
        ::dlclose(inside);
    }
    CHECK(::dlsym(RTLD_DEFAULT, "__cxa_throw") != nullptr);
}

void InsideExceptionsAreCaughtOutside() {
    for (int round = 0; round < 3; ++round) {
        int caught = 0;
        try {
            ThrowInside("own type");
        } catch (const TInsideError& e) {
            caught += e.Code == 7 && std::string(e.what()) == "own type";
        }
        try {
            ThrowInside("standard base");
        } catch (const std::runtime_error& e) {
            caught += std::string(e.what()) == "standard base";
        }
        try {
            ThrowStdInside("standard type");
        } catch (const std::exception& e) {
            caught += std::string(e.what()) == "standard type";
        }
        try {
            try {
                ThrowInside("again");
            } catch (...) {
                throw;
            }
        } catch (const std::exception& e) {
            caught += std::string(e.what()) == "again";
        }
        CHECK(caught == 4);
    }
}

void OutsideExceptionsCrossInside() {
    CHECK(CatchInside([] { throw std::logic_error("from outside"); }) == "from outside");
    CHECK(CatchInside([] { ThrowInside("inside, through outside"); }) == "inside, through outside");
    CHECK(CatchInside([] {}).empty());
    int unwound = 0;
    bool caught = false;
    try {
        PassThrough([] { throw std::invalid_argument("through"); }, unwound);
    } catch (const std::invalid_argument& e) {
        caught = std::string(e.what()) == "through";
    }
    CHECK(caught);
    CHECK(unwound == 1);
}

void CapturedExceptionsTravel() {
    bool caught = false;
    try {
        std::rethrow_exception(CaptureInside("captured inside"));
    } catch (const TInsideError& e) {
        caught = std::string(e.what()) == "captured inside";
    }
    CHECK(caught);
    CHECK(RethrowInside(std::make_exception_ptr(std::out_of_range("captured outside"))) == "captured outside");
    CHECK(RethrowInside(CaptureInside("both inside")) == "both inside");
}

void ObjectsChangeSides() {
    std::vector<std::string> texts = TextsInside({"a", std::string(40, 'b')});
    CHECK(texts.size() == 3);
    CHECK(texts[0] == "a" + std::string(64, '+'));
    CHECK(texts[1] == std::string(40, 'b') + std::string(64, '+'));
    CHECK(texts[2] == std::string(200, '-'));
    for (std::string& text : texts) text.append(500, '=');
    texts.resize(100, std::string(300, 'c'));
    texts = TextsInside(std::move(texts));
    CHECK(texts.size() == 101 && texts[50].size() == 364);
    TShape* shape = NewSquare();
    const auto* square = dynamic_cast<TSquare*>(shape);
    CHECK(square != nullptr && square->Side == 3);
    delete shape;
}

}  // namespace

int main() {
    TheArrangementIsTheProgramsOwn();
    InsideExceptionsAreCaughtOutside();
    OutsideExceptionsCrossInside();
    CapturedExceptionsTravel();
    ObjectsChangeSides();
    if (failures == 0) std::puts("the two C++ runtimes work together");
    return failures == 0 ? 0 : 1;
}
