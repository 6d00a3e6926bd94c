#include "platform/http/UHttpClient.h"

#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <string_view>
#include <strings.h>

namespace qm {

namespace {

constexpr long kMaxRedirects = 30;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view Trim(std::string_view s) {
    const auto notBlank = s.find_first_not_of(" \t\r\n");
    if (notBlank == std::string_view::npos) return {};
    return s.substr(notBlank, s.find_last_not_of(" \t\r\n") - notBlank + 1);
}

bool HeaderNameIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

// Only http and https, for the first request and for every redirect.
void RestrictProtocols(CURL* curl) {
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

struct TMime {
    curl_mime* mime = nullptr;
    ~TMime() { curl_mime_free(mime); }
};

}  // namespace

void THttpForm::AddText(std::string name, std::string value, const std::string& charset,
                        std::string transferEncoding) {
    parts_.push_back(TPart{std::move(name), std::move(value), "text/plain; charset=" + charset,
                           std::move(transferEncoding), false});
}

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
    std::exception_ptr error;

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // The final response has started: fill what curl knows and tell the caller.
    void Begin() {
        begun = true;
        response.StatusCode = ResponseCode();
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response.ContentLength = length;
        const char* url = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
        response.Url = url ? url : "";
        if (client->onResponse_) client->onResponse_(response);
    }

    // Each response (redirects and interim ones included) starts with its status line; only the
    // headers of the last one are kept.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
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
        return t->client->aborted_ ? 0 : size * count;
    }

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
    curl_ = curl_easy_init();
    if (!curl_) throw EHttpError("Cannot create an HTTP client");
}

THttpClient::~THttpClient() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

THttpResponse THttpClient::Get(const std::string& url, const TBodySink& sink) {
    return Perform(url, sink, nullptr);
}

THttpResponse THttpClient::Get(const std::string& url, std::string& body) {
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
    curl_easy_reset(curl);  // keeps the open connections, drops the last request's options
    aborted_ = false;

    TTransfer t{this, curl, &sink, {}, false, false, nullptr};
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    RestrictProtocols(curl);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (!userAgent_.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnTick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    TMime mime;
    if (form) {
        mime.mime = curl_mime_init(curl);
        for (const auto& p : form->Parts()) {
            curl_mimepart* part = curl_mime_addpart(mime.mime);
            curl_mime_name(part, p.Name.c_str());
            if (p.IsFile)
                curl_mime_filedata(part, p.Value.c_str());
            else
                curl_mime_data(part, p.Value.data(), p.Value.size());
            curl_mime_type(part, p.ContentType.c_str());
            if (!p.TransferEncoding.empty()) curl_mime_encoder(part, p.TransferEncoding.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.mime);
    }

    const CURLcode rc = curl_easy_perform(curl);
    // Both go out of scope before the handle does.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (form) curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);

    if (t.error) std::rethrow_exception(t.error);
    if (aborted_) throw EHttpAborted();
    const long code = t.ResponseCode();
    if (t.errorStatus || (rc == CURLE_OK && code >= 400))
        throw EHttpError(
            t.response.StatusLine.empty() ? "HTTP error " + std::to_string(code) : t.response.StatusLine,
            code);
    if (rc != CURLE_OK) throw EHttpError(errorText[0] ? errorText : curl_easy_strerror(rc));
    if (!t.begun) t.Begin();
    return t.response;
}

}  // namespace qm
