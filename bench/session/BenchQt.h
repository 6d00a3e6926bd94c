#pragma once
// An offscreen QApplication for the window's benchmarks, and the peak
// resident memory of the work between two marks.
#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qm::bench {

inline QApplication& OffscreenApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Never destroyed: a static application is destroyed at exit after
        // Qt's own statics, which its devices still use, and crashes.
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Resets the process's peak resident size to its current size (Linux 4.0+).
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A size of /proc/self/status ("VmHWM:", "VmRSS:") in MiB.
inline double StatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// The peak resident size since the last reset, in MiB.
inline double PeakRssMiB() { return StatusMiB("VmHWM:"); }
inline double RssMiB() { return StatusMiB("VmRSS:"); }

}  // namespace qm::bench
