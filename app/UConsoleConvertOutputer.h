#pragma once
#include <memory>
#include <string>

#include "session/UConvertOutputer.h"

namespace qm {

class TConsoleProgressMonitor;

// Puts a console in front of the outputer of a command-line run: every line still goes to
// that outputer (the log file); record errors, item failures and the end totals are also
// written to the console, and the records converted drive its progress line.
class TConsoleConvertOutputer : public TConvertOutputer {
    QM_CLASS(TConsoleConvertOutputer)
public:
    // inner: a TConvertOutputer; console: not owned.
    TConsoleConvertOutputer(std::unique_ptr<TOutputer> inner, TConsoleProgressMonitor& console);
    ~TConsoleConvertOutputer() override;

    void Attach(TConvertStatus* status) override;
    void Reset() override;
    void Output(const std::string& text) override;
    void OutputAs(TOutputKind kind, const std::string& text) override;
    void HandleError(TConvertStatus* status) override;
    void HandleNotify(TConvertStatus* status) override;
    void HandleStart(TConvertStatus* status) override;
    void HandleEnd(TConvertStatus* status) override;
    void HandleProgress(TConvertStatus* status) override;

private:
    std::unique_ptr<TOutputer> innerOwner_;
    TConvertOutputer* inner_;
    TConsoleProgressMonitor& console_;
};

}  // namespace qm
