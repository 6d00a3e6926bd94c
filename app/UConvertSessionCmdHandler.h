#pragma once
#include <cstdint>
#include <string>

#include "foundation/Exception.h"
#include "foundation/UObject.h"

namespace qm {

class TConsoleProgressMonitor;
// Raises EInvalidSession when the file holds no session section or is no text.
void CheckSessionFile(const std::string& sessionFile);

// The session's one item cannot even start (its source or table is missing,
// its file empty): a failed item, not a failure of the program.
class EItemFault : public Exception {
public:
    using Exception::Exception;
};

class TConvertSessionObjectFactory;

// Runs one session file without a window: loads the session, runs every
// item through the session engine with a log sink on the command line's log
// file (and the console in front of it, when there is one), and keeps the
// outcome.
class TConvertSessionCmdHandler : public TObject {
    QM_CLASS(TConvertSessionCmdHandler)
public:
    explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory& factory) : Factory(factory) {}

    // Raises when the session cannot be loaded or its run cannot start.
    void Run(const std::string& sessionFile, const std::string& logFile);

    TConvertSessionObjectFactory& Factory;  // not owned
    TConsoleProgressMonitor* Console = nullptr;  // not owned; none: the log sink alone
    // The outcome of the last Run: every item converted completely, the items,
    // the failed or partly converted ones and the records converted.
    bool Succeeded = false;
    std::int64_t ItemCount = 0;
    std::int64_t FailedItems = 0;
    std::int64_t TotalRecords = 0;
};

}  // namespace qm
