#pragma once
#include <string>

#include "foundation/UObject.h"

namespace qm {

class TConvertStatus;

// What a line of a run says: a plain message, a failure, or a line of the run's end totals.
// A console shows the last two as well as logging them.
enum class TOutputKind { Message, Error, Total };

// A sink for the messages, status and progress of a run.
class TOutputer : public TObject {
    QM_CLASS(TOutputer)
public:
    // Hooks the sink's handlers into the events of a run's status.
    virtual void Attach(TConvertStatus* status) = 0;
    // Clears progress displays.
    virtual void Reset() {}
    // Appends "[<time>] <text>" to LogFile when one is set. Descendants call it
    // and also show the text.
    virtual void Output(const std::string& text);
    // A line of that kind; by default the same as Output.
    virtual void OutputAs(TOutputKind, const std::string& text) { Output(text); }

    void SetLogFile(const std::string& fileName) { LogFile = fileName; }

    std::string LogFile;
};

}  // namespace qm
