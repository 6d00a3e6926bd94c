#pragma once
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/UMemoryLogAppender.h"

namespace qm {

// The error log of a GUI run: when it holds anything after a conversion run,
// an exception report is offered.
class TExceptionStat {
public:
    TExceptionStat() = delete;
    static constexpr std::int32_t MaxLogLength = 1024;

    // Attaches an error-level log to the Global logger / detaches and frees it.
    static void Start();
    static void Stop();
    // Null outside Start..Stop.
    static TMemoryLogAppender* ErrorLog();
    static bool HasErrors();
    static void Clear();
    // Offers a report for the message when the error log holds anything, then
    // empties it.
    static void ReportIfErrors(const std::string& message);
    // Logs a failure's text on the Global logger: at error level, which offers
    // a report, only for a fault of the program (IsProgramFault); a failure of
    // the input or the surroundings is a warning, shown where it happened.
    static void LogFailure(const std::exception& error, std::string_view text);

    // How a report is offered: the GUI installs its report dialog here.
    // Without a window nothing is shown.
    using TReportHandler = std::function<void(const std::string& message)>;
    static void SetReportHandler(TReportHandler handler);
    static void ShowReport(const std::string& message);
    // While set, ReportIfErrors on this thread hands its message here instead: a window's
    // worker, whose log lines reach the error log on the GUI thread, asks there. Null restores.
    static void SetThreadReporter(const TReportHandler* reporter);
};

}  // namespace qm
