#pragma once
#include <string>

#include "foundation/UObject.h"

namespace qm {

class TConvertStatus;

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

    void SetLogFile(const std::string& fileName) { LogFile = fileName; }

    std::string LogFile;
};

}  // namespace qm
