#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/UMockProgressMonitor.h"

namespace qm {

class THttpClient;
struct THttpResponse;

// Fetches the file of a URL source over HTTP or HTTPS into a local file and reports the
// progress to a monitor: byte positions when the server announces the length, otherwise a
// pseudo position on a total of 100 that never completes before the end.
class TFileDownloader {
public:
    TFileDownloader();
    ~TFileDownloader();

    // The monitor is not owned; none means no reports.
    void SetProgressMonitor(TProgressMonitor* monitor);
    // Lets a window handle its pending events while a download runs, so that it stays alive
    // and its Stop button can act. Without a window there is none.
    void SetProcessMessages(std::function<void()> processMessages);

    // The body goes to a file beside fileName that replaces fileName only when complete, so a
    // failed or stopped download leaves fileName as it was. A failure shows position 0 and
    // "Download Failed." and raises an Exception with the transfer's message; after Stop the
    // call returns normally with position 0 and "Download Stopped.".
    void Download(const std::string& url, const std::string& fileName);
    // Cancels the running download; from any thread. A stop of the work on the download's
    // thread (UCancel) cancels it too.
    void Stop();

private:
    void OnWorkBegin(const THttpResponse& response);
    void OnWork(std::int64_t bytes);
    void OnWorkEnd();
    void ProcessMessages();
    void StopIfCancelled();

    std::unique_ptr<THttpClient> Client;
    TProgressMonitor* Monitor;
    std::int64_t ContentLength = -1;
    std::int32_t PseudoPosition = 0;
    std::atomic<bool> Stopped{false};

    bool SizeKnown = false;
    std::function<void()> ProcessMessagesHook;
    double LastMessagesTick = 0;
    TMockProgressMonitor NoMonitor;
};

}  // namespace qm
