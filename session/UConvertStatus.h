#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/UObject.h"

namespace qm {

class TConvertStatus;

// A status event; the outputers attach their handlers.
using TConvertStatusEvent = std::function<void(TConvertStatus*)>;

// The counters, times and texts of one item's run, and the events that
// report them.
class TConvertStatus : public TObject {
    QM_CLASS(TConvertStatus)
public:
    // Zero counters, empty texts, the start time; fires OnStart. Total stays.
    void Start();
    // The end time; fires OnEnd.
    void Finish();
    // Milliseconds since Start, also after Finish.
    double Elapsed() const;
    void FireError() { Fire(OnError); }
    void FireNotify() { Fire(OnNotify); }
    void FireProgress() { Fire(OnProgress); }
    // A run that ended without errors had exactly Converted rows.
    void FixTotal();

    TConvertStatusEvent OnStart, OnEnd, OnError, OnNotify, OnProgress;
    std::int64_t Total = 0;  // -1: not known
    std::int64_t Converted = 0;
    std::int64_t Errors = 0;
    double StartTick = 0;  // milliseconds of a steady clock
    double EndTick = 0;
    std::string Message;       // the last notice
    std::string ErrorMessage;  // the last record error or exception
    std::string SourceDescription;
    std::string DestDescription;

private:
    void Fire(const TConvertStatusEvent& event) {
        if (event) event(this);
    }
};

}  // namespace qm
