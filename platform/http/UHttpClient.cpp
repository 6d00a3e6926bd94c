/*
 * Runs HTTP and HTTPS GET and form POST requests through libcurl, whose functions are bound at run
 * time when the first client is constructed. Both Get overloads and Post end in Perform, which
 * sets up the client's one reused curl handle and blocks until the transfer ends. Meanwhile curl
 * calls back into a TTransfer on Perform's stack: headers fill the response, body bytes go to the
 * caller's sink, and ticks give the caller a chance to abort. Exceptions from the caller's code
 * are stored there and thrown again once curl has returned.
 */
#include "platform/http/UHttpClient.h"

#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <string_view>
#include <strings.h>

#include "platform/file/UDynamicLibrary.h"

namespace qm {

namespace {

// A long, because curl_easy_setopt is variadic and reads numeric options as long; an int would be
// read wrongly where the sizes differ.
constexpr long kMaxRedirects = 30;
// The library the build's headers describe.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// libcurl's functions. The library is opened on the first transfer, not with the program:
// the TLS, LDAP, Kerberos and compression libraries it brings would otherwise load with every
// run, which seldom downloads anything.
struct TCurlLibrary {
    decltype(&::curl_global_init) GlobalInit;
    decltype(&::curl_easy_init) EasyInit;
    decltype(&::curl_easy_cleanup) EasyCleanup;
    decltype(&::curl_easy_reset) EasyReset;
    decltype(&::curl_easy_setopt) EasySetopt;
    decltype(&::curl_easy_getinfo) EasyGetinfo;
    decltype(&::curl_easy_perform) EasyPerform;
    decltype(&::curl_easy_strerror) EasyStrerror;
    decltype(&::curl_mime_init) MimeInit;
    decltype(&::curl_mime_free) MimeFree;
    decltype(&::curl_mime_addpart) MimeAddpart;
    decltype(&::curl_mime_name) MimeName;
    decltype(&::curl_mime_filedata) MimeFiledata;
    decltype(&::curl_mime_data) MimeData;
    decltype(&::curl_mime_type) MimeType;
    decltype(&::curl_mime_encoder) MimeEncoder;
};

const TCurlLibrary& Curl() {
    // A failure is raised again by the next call, which tries once more.
    static const TCurlLibrary library = [] {
        // This local object may go out of scope: TDynamicLibrary never closes its handle, so the
        // bound pointers stay valid. A missing function throws EHttpError from Bind, so no partly
        // filled table is ever returned.
        const TDynamicLibrary<EHttpError> curl(kCurlLibrary, "HTTP");
        TCurlLibrary library{};
        curl.Bind(library.GlobalInit, "curl_global_init");
        curl.Bind(library.EasyInit, "curl_easy_init");
        curl.Bind(library.EasyCleanup, "curl_easy_cleanup");
        curl.Bind(library.EasyReset, "curl_easy_reset");
        curl.Bind(library.EasySetopt, "curl_easy_setopt");
        curl.Bind(library.EasyGetinfo, "curl_easy_getinfo");
        curl.Bind(library.EasyPerform, "curl_easy_perform");
        curl.Bind(library.EasyStrerror, "curl_easy_strerror");
        curl.Bind(library.MimeInit, "curl_mime_init");
        curl.Bind(library.MimeFree, "curl_mime_free");
        curl.Bind(library.MimeAddpart, "curl_mime_addpart");
        curl.Bind(library.MimeName, "curl_mime_name");
        curl.Bind(library.MimeFiledata, "curl_mime_filedata");
        curl.Bind(library.MimeData, "curl_mime_data");
        curl.Bind(library.MimeType, "curl_mime_type");
        curl.Bind(library.MimeEncoder, "curl_mime_encoder");
        return library;
    }();
    return library;
}

// If loading the library throws, call_once leaves the flag unset and the next client tries again.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Curl().GlobalInit(CURL_GLOBAL_DEFAULT); });
}

// The result is a view into the argument, empty when all is blank. For " text/html\r\n" the first
// kept index is 1 and the last is 9, so 9 - 1 + 1 = 9 characters remain.
std::string_view Trim(std::string_view s) {
    const auto notBlank = s.find_first_not_of(" \t\r\n");
    if (notBlank == std::string_view::npos) return {};
    return s.substr(notBlank, s.find_last_not_of(" \t\r\n") - notBlank + 1);
}

// Sizes are compared first because the views are not null-terminated and strncasecmp would
// otherwise accept a mere prefix.
bool HeaderNameIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

// Only http and https, for the first request and for every redirect.
void RestrictProtocols(CURL* curl) {
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string options came with libcurl 7.85.0 (0x075500); older headers offer only the bit
    // masks below. The headers decide at build time, not the library loaded.
    Curl().EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    Curl().EasySetopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    Curl().EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

// Frees the form however Perform is left, by return or by exception; curl_mime_free accepts null,
// as in a GET.
struct TMime {
    curl_mime* mime = nullptr;
    ~TMime() { Curl().MimeFree(mime); }
};

}  // namespace

// The charset only labels the part: the value's bytes are sent as given, not converted to it.
void THttpForm::AddText(std::string name, std::string value, const std::string& charset,
                        std::string transferEncoding) {
    parts_.push_back(TPart{std::move(name), std::move(value), "text/plain; charset=" + charset,
                           std::move(transferEncoding), false});
}

// Value holds the path here, not the content; the file is not touched until Perform hands the path
// to curl.
void THttpForm::AddFile(std::string name, std::string path, std::string contentType) {
    parts_.push_back(TPart{std::move(name), std::move(path), std::move(contentType), "", true});
}

// The state of one request, shared with curl's callbacks.
struct THttpClient::TTransfer {
    THttpClient* client;
    CURL* curl;
    const TBodySink* sink;
    THttpResponse response;
    bool begun = false;
    bool errorStatus = false;
    // An exception must not unwind through curl's C frames, so the callbacks park it here and
    // Perform rethrows it.
    std::exception_ptr error;

    long ResponseCode() const {
        long code = 0;
        Curl().EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // The final response has started: fill what curl knows and tell the caller.
    void Begin() {
        // Reached from OnBody at the first body bytes, or from Perform when there were none, so
        // onResponse_ runs at most once per request and before the sink.
        begun = true;
        response.StatusCode = ResponseCode();
        // Stays -1 when the server gave no length.
        curl_off_t length = -1;
        Curl().EasyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response.ContentLength = length;
        const char* url = nullptr;
        Curl().EasyGetinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
        response.Url = url ? url : "";
        if (client->onResponse_) client->onResponse_(response);
    }

    // Each response (redirects and interim ones included) starts with its status line; only the
    // headers of the last one are kept.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        // "Content-Type: text/html" splits at its first colon into name and value, so later colons
        // stay in the value. A repeated header overwrites the earlier one.
        auto* t = static_cast<TTransfer*>(user);
        const std::string_view line = Trim(std::string_view(data, size * count));
        if (line.substr(0, 5) == "HTTP/") {
            t->response = THttpResponse{};
            t->response.StatusLine = std::string(line);
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            const std::string_view name = Trim(line.substr(0, colon));
            const std::string value(Trim(line.substr(colon + 1)));
            if (HeaderNameIs(name, "transfer-encoding")) t->response.TransferEncoding = value;
            if (HeaderNameIs(name, "content-type")) t->response.ContentType = value;
        }
        return size * count;
    }

    // Returning less than given makes curl end the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<TTransfer*>(user);
        if (t->client->aborted_) return 0;
        try {
            if (!t->begun) {
                if (t->ResponseCode() >= 400) {
                    t->errorStatus = true;  // its body is of no use to the caller
                    return 0;
                }
                t->Begin();
            }
            (*t->sink)(data, size * count);
        } catch (...) {
            t->error = std::current_exception();
            return 0;
        }
        // The sink or onResponse_ may have aborted during this very call, hence the second check.
        return t->client->aborted_ ? 0 : size * count;
    }

    // Curl calls this also while no data moves, so an abort takes effect on a stalled transfer
    // too. A nonzero result ends the transfer.
    static int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<TTransfer*>(user);
        try {
            if (!t->client->aborted_ && t->client->onTick_) t->client->onTick_();
        } catch (...) {
            t->error = std::current_exception();
            return 1;
        }
        return t->client->aborted_ ? 1 : 0;
    }
};

THttpClient::THttpClient() {
    InitCurlOnce();
    curl_ = Curl().EasyInit();
    if (!curl_) throw EHttpError("Cannot create an HTTP client");
}

THttpClient::~THttpClient() {
    Curl().EasyCleanup(static_cast<CURL*>(curl_));
}

THttpResponse THttpClient::Get(const std::string& url, const TBodySink& sink) {
    return Perform(url, sink, nullptr);
}

THttpResponse THttpClient::Get(const std::string& url, std::string& body) {
    // After a failed transfer the body may hold the part that arrived; for a status of 400 or more
    // it stays empty, as OnBody keeps those bytes from the sink.
    body.clear();
    return Perform(
        url, [&body](const char* data, std::size_t size) { body.append(data, size); }, nullptr);
}

THttpResponse THttpClient::Post(const std::string& url, const THttpForm& form, std::string& body) {
    body.clear();
    return Perform(
        url, [&body](const char* data, std::size_t size) { body.append(data, size); }, &form);
}

THttpResponse THttpClient::Perform(const std::string& url, const TBodySink& sink, const THttpForm* form) {
    auto* curl = static_cast<CURL*>(curl_);
    Curl().EasyReset(curl);  // keeps the open connections, drops the last request's options
    // An abort counts only while a request runs; one made earlier is forgotten here.
    aborted_ = false;

    // Initialised by position, so the values must follow the order of TTransfer's fields.
    TTransfer t{this, curl, &sink, {}, false, false, nullptr};
    char errorText[CURL_ERROR_SIZE] = "";
    Curl().EasySetopt(curl, CURLOPT_URL, url.c_str());
    Curl().EasySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    Curl().EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    RestrictProtocols(curl);
    Curl().EasySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    Curl().EasySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // This is the lowest version accepted; newer ones are still negotiated.
    Curl().EasySetopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Curl().EasySetopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
    Curl().EasySetopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (!userAgent_.empty()) Curl().EasySetopt(curl, CURLOPT_USERAGENT, userAgent_.c_str());
    Curl().EasySetopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    Curl().EasySetopt(curl, CURLOPT_HEADERDATA, &t);
    Curl().EasySetopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    Curl().EasySetopt(curl, CURLOPT_WRITEDATA, &t);
    Curl().EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnTick);
    Curl().EasySetopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this curl never calls OnTick.
    Curl().EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);

    TMime mime;
    if (form) {
        mime.mime = Curl().MimeInit(curl);
        for (const auto& p : form->Parts()) {
            curl_mimepart* part = Curl().MimeAddpart(mime.mime);
            Curl().MimeName(part, p.Name.c_str());
            if (p.IsFile)
                Curl().MimeFiledata(part, p.Value.c_str());
            else
                Curl().MimeData(part, p.Value.data(), p.Value.size());
            Curl().MimeType(part, p.ContentType.c_str());
            if (!p.TransferEncoding.empty()) Curl().MimeEncoder(part, p.TransferEncoding.c_str());
        }
        Curl().EasySetopt(curl, CURLOPT_MIMEPOST, mime.mime);
    }

    const CURLcode rc = Curl().EasyPerform(curl);
    // Both go out of scope before the handle does.
    Curl().EasySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (form) Curl().EasySetopt(curl, CURLOPT_MIMEPOST, nullptr);

    // The order matters: when a callback ends the transfer, rc holds only curl's generic error, so
    // the real cause is looked at first.
    if (t.error) std::rethrow_exception(t.error);
    if (aborted_) throw EHttpAborted();
    const long code = t.ResponseCode();
    // A 404 with a body sets errorStatus in OnBody; one without a body ends with CURLE_OK and is
    // caught by its code. Either way the message is the status line, such as "HTTP/1.1 404 Not
    // Found".
    if (t.errorStatus || (rc == CURLE_OK && code >= 400))
        throw EHttpError(
            t.response.StatusLine.empty() ? "HTTP error " + std::to_string(code) : t.response.StatusLine,
            code);
    if (rc != CURLE_OK) throw EHttpError(errorText[0] ? errorText : Curl().EasyStrerror(rc));
    // A successful response without a body, such as a 204, never reached OnBody.
    if (!t.begun) t.Begin();
    return t.response;
}

}  // namespace qm
