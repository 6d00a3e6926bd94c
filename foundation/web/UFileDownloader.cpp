#include "foundation/web/UFileDownloader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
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

std::string ErrnoText(const std::string& action, const std::string& path) {
    return action + " \"" + path + "\": " + std::strerror(errno);
}

// Only a missing file or a regular file may be replaced: never a folder, device or pipe.
void CheckTarget(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EInOutError("Cannot replace \"" + fileName + "\": it is not a regular file");
}

// The body being received, in a file beside the target that replaces the target only when
// complete; dropped when the download does not complete.
class TPartFile {
public:
    explicit TPartFile(const std::string& target) : target_(target) {
        std::random_device randomDevice;
        for (int attempt = 0; fd_ < 0; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(randomDevice()));
            path_ = target + suffix;
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && (errno != EEXIST || attempt == 100))
                throw EInOutError(ErrnoText("Cannot create", path_));
        }
    }

    ~TPartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }

    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EInOutError(ErrnoText("Cannot write", path_));
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void Commit() {
        if (::fsync(fd_) != 0) throw EInOutError(ErrnoText("Cannot write", path_));
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw EInOutError(ErrnoText("Cannot write", path_));
        CheckTarget(target_);
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw EInOutError(ErrnoText("Cannot replace", target_));
        committed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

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
    std::unique_ptr<TPartFile> part;
    try {
        CheckTarget(fileName);
        Client->SetOnResponse([&](const THttpResponse& response) {
            part = std::make_unique<TPartFile>(fileName);
            OnWorkBegin(response);
        });
        std::int64_t received = 0;
        Client->Get(url, [&](const char* data, std::size_t size) {
            part->Write(data, size);
            received += static_cast<std::int64_t>(size);
            OnWork(received);
        });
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
