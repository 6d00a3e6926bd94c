/*
 * Gives fractional milliseconds from a steady clock, which wall-clock changes don't move.
 */
#include "foundation/UProgressMonitor.h"

#include <chrono>

namespace qm {

double TProgressMonitor::TickCount() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qm
