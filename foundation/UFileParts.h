#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "foundation/UCancel.h"

namespace qm {

// Runs count(begin, end) over the bytes from `from` to `size`, cut in up to
// maxParts parts of whole units, the parts after the first on threads of
// their own: a count that comes before the first row is read in parts at once.
// The part holding the end gets end 0 and reads on, should the file have
// grown; a part that would start past the end is not run and keeps R{}. A part
// whose thread cannot be had runs on the caller's. After every part has ended,
// the first exception in part order is raised. The parts' threads take over the caller's stop
// request (UCancel).
template <class R, class F>
std::vector<R> CountInParts(std::uint64_t from, std::uint64_t size, std::uint64_t unit, std::uint64_t maxParts,
                            F count) {
    const std::uint64_t rest = size > from ? size - from : 0;
    const std::uint64_t parts = std::clamp<std::uint64_t>(rest / unit, 1, maxParts);
    const std::uint64_t step = (rest / parts + unit - 1) / unit * unit;
    std::vector<R> results(static_cast<std::size_t>(parts));
    std::vector<std::exception_ptr> errors(results.size());
    const std::atomic<bool>* cancel = UCancel::Current();
    auto run = [&](std::size_t i) {
        const UCancel::TScope scope(cancel);
        const std::uint64_t begin = from + i * step;
        if (i > 0 && begin >= size) return;
        try {
            results[i] = count(begin, begin + step >= size ? std::uint64_t{0} : begin + step);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < results.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (...) {
            run(i);  // no thread to be had
        }
    }
    run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    return results;
}

}  // namespace qm
