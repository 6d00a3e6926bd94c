#include "foundation/web/UFileDownloader.h"

#include <sys/stat.h>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/USafeFileStream.h"
#include "foundation/UUtf8.h"
#include "platform/http/UHttpClient.h"

namespace qm {

namespace {

const char* const kUserAgent =
    "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";
// While nothing arrives, a window still gets its events this often.
constexpr double kIdleMessagesMs = 100;
// The pseudo position of a download of unknown size cycles below the total.
constexpr std::int64_t kPseudoTotal = 100;

// Only a missing file or a regular file may be replaced: never a folder, device or pipe.
void CheckTarget(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EInOutError("Cannot replace \"" + fileName + "\": it is not a regular file");
}

}  // namespace

TFileDownloader::TFileDownloader() : Client(std::make_unique<THttpClient>()), Monitor(&NoMonitor) {
    Client->SetUserAgent(kUserAgent);
    Client->SetFollowRedirects(true);
    Client->SetOnTick([this] {
        StopIfCancelled();
        if (TProgressMonitor::TickCount() - LastMessagesTick >= kIdleMessagesMs) ProcessMessages();
    });
}

TFileDownloader::~TFileDownloader() = default;

void TFileDownloader::SetProgressMonitor(TProgressMonitor* monitor) {
    Monitor = monitor ? monitor : &NoMonitor;
}

void TFileDownloader::SetProcessMessages(std::function<void()> processMessages) {
    ProcessMessagesHook = std::move(processMessages);
}

void TFileDownloader::Download(const std::string& url, const std::string& fileName) {
    Stopped = false;
    PseudoPosition = 0;
    Monitor->Reset();
    LastMessagesTick = TProgressMonitor::TickCount();
    // The body goes to a temporary file beside the target that replaces it only when complete.
    std::unique_ptr<TSafeFileStream> part;
    try {
        CheckTarget(fileName);
        Client->SetOnResponse([&](const THttpResponse& response) {
            part = std::make_unique<TSafeFileStream>(fileName);
            OnWorkBegin(response);
        });
        std::int64_t received = 0;
        Client->Get(url, [&](const char* data, std::size_t size) {
            part->Write(std::string_view(data, size));
            received += static_cast<std::int64_t>(size);
            OnWork(received);
        });
        // What came last may be a folder or a pipe put there meanwhile.
        CheckTarget(fileName);
        part->Commit();
    } catch (const EHttpAborted&) {
        // Only Stop aborts; OnWorkEnd reports it.
    } catch (const std::exception& e) {
        part.reset();
        Monitor->Progress(0);
        Monitor->SetStatus("Download Failed.");
        throw Exception(e.what());
    }
    part.reset();
    OnWorkEnd();
}

void TFileDownloader::Stop() {
    Stopped = true;
    Client->Abort();
}

void TFileDownloader::OnWorkBegin(const THttpResponse& response) {
    ContentLength = response.ContentLength;
    SizeKnown = UUtf8::AsciiLower(response.TransferEncoding).find("chunked") == std::string::npos &&
                ContentLength > 0;
    Monitor->SetTotal(SizeKnown ? ContentLength : kPseudoTotal);
    Monitor->StartTime = TProgressMonitor::TickCount();
}

void TFileDownloader::StopIfCancelled() {
    // A stop of the work on this thread that came before the transfer began. Not only when
    // Stopped is clear: a Stop that lands after Download cleared it but before the client
    // cleared its own abort for the new request leaves Stopped set and the transfer running.
    if (UCancel::Requested()) Stop();
}

void TFileDownloader::OnWork(std::int64_t bytes) {
    StopIfCancelled();
    if (SizeKnown) {
        Monitor->Progress(bytes);
    } else {
        if (PseudoPosition > 90) PseudoPosition = 80;
        PseudoPosition += 5;
        Monitor->Progress(PseudoPosition);
    }
    ProcessMessages();
}

void TFileDownloader::OnWorkEnd() {
    if (Stopped) {
        Monitor->Progress(0);
        Monitor->SetStatus("Download Stopped.");
    } else {
        Monitor->Done(SizeKnown ? ContentLength : kPseudoTotal);
        Monitor->SetStatus("Download Complete.");
    }
}

void TFileDownloader::ProcessMessages() {
    LastMessagesTick = TProgressMonitor::TickCount();
    if (ProcessMessagesHook) ProcessMessagesHook();
}

}  // namespace qm
