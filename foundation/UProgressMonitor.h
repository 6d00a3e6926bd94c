#pragma once
#include <cstdint>
#include <string>

namespace qm {

// Receives the progress of long work: a total, positions, a final position, a title and a
// status text. Positions and totals are 64-bit so that byte counts of large files fit.
class TProgressMonitor {
public:
    virtual ~TProgressMonitor() = default;

    // -1 when the total is not known.
    virtual void SetTotal(std::int64_t total) = 0;
    virtual void Progress(std::int64_t position) = 0;
    virtual void Done(std::int64_t position) = 0;
    // Clears the bar and the texts.
    virtual void Reset() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatus(const std::string& status) = 0;

    // 0 means every position.
    void SetStep(std::int32_t step) { Step = step == 0 ? 1 : step; }

    // Milliseconds on a steady clock, the clock StartTime is read from.
    static double TickCount();

    // When the counted work started (TickCount); elapsed and remaining time derive from it.
    double StartTime = 0;
    // Displays redraw only at positions that are a multiple of Step.
    std::int32_t Step = 1;
    // The word for the counted things in progress texts ("records", "bytes").
    std::string UnitWord;
};

}  // namespace qm
