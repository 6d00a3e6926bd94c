#pragma once
#include <functional>
#include <utility>

namespace qm {

// Runs the work of an event handler. No exception may cross Qt's event loop:
// one that escapes goes to the application's TApp::HandleException (logged,
// and reported in windowed mode); without an application it is logged and
// shown in an error box.
void RunGuarded(const std::function<void()>& work);

// A slot that runs f through RunGuarded, for connect().
template <class F>
auto Guarded(F f) {
    return [f = std::move(f)](auto&&... args) { RunGuarded([&] { f(std::forward<decltype(args)>(args)...); }); };
}

}  // namespace qm
