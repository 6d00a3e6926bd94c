#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// A transfer that did not complete: no connection, a TLS or certificate failure, a refused
// redirect, a broken body, or an error status. For an error status the message is the
// server's status line ("HTTP/1.1 404 Not Found") and StatusCode() holds the code. A standard
// error, as this layer stands below the program's own code.
class EHttpError : public std::runtime_error {
public:
    explicit EHttpError(const std::string& message, long statusCode = 0)
        : std::runtime_error(message), statusCode_(statusCode) {}
    long StatusCode() const noexcept { return statusCode_; }

private:
    long statusCode_;
};

// The transfer was cancelled through THttpClient::Abort.
class EHttpAborted : public EHttpError {
public:
    EHttpAborted() : EHttpError("Transfer aborted") {}
};

// The final response of a request, after redirects.
struct THttpResponse {
    long StatusCode = 0;
    // The first line of the response without its line end, for example "HTTP/1.1 200 OK".
    std::string StatusLine;
    // The announced body length; -1 when the server announced none (chunked, or up to close).
    std::int64_t ContentLength = -1;
    std::string TransferEncoding;
    std::string ContentType;
    // Where the body came from, after redirects.
    std::string Url;
};

// The parts of a multipart/form-data body, sent in the order they were added.
class THttpForm {
public:
    struct TPart {
        std::string Name;
        std::string Value;  // the text, or the path of the file for a file part
        std::string ContentType;
        std::string TransferEncoding;  // empty: no Content-Transfer-Encoding header
        bool IsFile = false;
    };

    // A text part: "text/plain; charset=<charset>" with the given transfer encoding.
    void AddText(std::string name, std::string value, const std::string& charset = "UTF-8",
                 std::string transferEncoding = "8bit");
    // A file part, read when the form is sent; its file name is the path's last segment.
    void AddFile(std::string name, std::string path, std::string contentType);

    const std::vector<TPart>& Parts() const { return parts_; }

private:
    std::vector<TPart> parts_;
};

// A blocking HTTP(S) client. Peers and host names are verified, TLS 1.2 or later is required,
// only http and https are spoken, and redirects are followed only to http or https.
// Error statuses (400 and above) are raised as EHttpError. One client per thread.
class THttpClient {
public:
    // Receives the body piece by piece as it arrives. An exception thrown here cancels the
    // transfer and leaves the request with that exception.
    using TBodySink = std::function<void(const char* data, std::size_t size)>;
    // Called once per request when the final response begins, before its first body piece
    // (at the end for an empty body); never for error statuses.
    using TResponseHandler = std::function<void(const THttpResponse& response)>;
    // Called often while a request runs, also while nothing arrives (at least about once a
    // second), so that a caller can keep a window alive or decide to Abort.
    using TTickHandler = std::function<void()>;

    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    void SetUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }
    void SetFollowRedirects(bool follow) { followRedirects_ = follow; }
    void SetOnResponse(TResponseHandler handler) { onResponse_ = std::move(handler); }
    void SetOnTick(TTickHandler handler) { onTick_ = std::move(handler); }

    // GET, the body streamed to the sink.
    THttpResponse Get(const std::string& url, const TBodySink& sink);
    // GET, the whole body into a string.
    THttpResponse Get(const std::string& url, std::string& body);
    // POST of a multipart/form-data body; the answer's body into a string.
    THttpResponse Post(const std::string& url, const THttpForm& form, std::string& body);

    // Cancels the running request (EHttpAborted); callable from the handlers and from any
    // thread. A new request clears it.
    void Abort() { aborted_ = true; }

private:
    struct TTransfer;
    THttpResponse Perform(const std::string& url, const TBodySink& sink, const THttpForm* form);

    void* curl_;  // CURL*, kept opaque so that users need not include curl
    std::string userAgent_;
    bool followRedirects_ = true;
    TResponseHandler onResponse_;
    TTickHandler onTick_;
    std::atomic<bool> aborted_{false};
};

}  // namespace qm
