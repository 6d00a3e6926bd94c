#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/http/UHttpClient.h"
#include "tests/platform/http/LoopbackHttpServer.h"

using namespace qm;
using qm::test::TLoopbackHttpServer;
using qm::test::TLoopbackRequest;
namespace fs = std::filesystem;

namespace {

// Sends the whole body as one chunk, followed by the empty chunk that ends it. The size is written
// in hexadecimal: "hello" gets 5, a body of 26 bytes would get 1a.
std::string ChunkedResponse(const std::string& body) {
    std::string r = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return r + size + body + "\r\n0\r\n\r\n";
}

// Records what reaches the handlers of a client, in order.
struct TTrace {
    // Holds the word "response" for the callback and the bytes themselves for a piece of body.
    std::vector<std::string> Events;
    THttpResponse Response;

    // The callback keeps a pointer to this trace, so the trace must stay alive and in place while
    // the client makes requests. The same holds for the function Sink returns.
    void Attach(THttpClient& client) {
        client.SetOnResponse([this](const THttpResponse& r) {
            Response = r;
            Events.push_back("response");
        });
    }
    THttpClient::TBodySink Sink() {
        return [this](const char* data, std::size_t size) { Events.push_back(std::string(data, size)); };
    }
};

}  // namespace

TEST(HttpClient, ResponseFramingReachesHandlerBeforeTheBody) {
    struct Case {
        const char* name;
        std::string response;
        // -1 is expected where the response gives no length.
        std::int64_t contentLength;
        const char* transferEncoding;
    };
    const Case cases[] = {
        {"content-length", TLoopbackHttpServer::Response("200 OK", "hello", "Content-Type: text/csv\r\n"), 5,
         ""},
        {"chunked", ChunkedResponse("hello"), -1, "chunked"},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nhello", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackHttpServer server([&](const TLoopbackRequest&) { return c.response; });
        THttpClient client;
        client.SetUserAgent("QuillmoorTest/1");
        TTrace trace;
        trace.Attach(client);
        const THttpResponse r = client.Get(server.Url("/data.csv"), trace.Sink());

        // The callback and at least one piece. The body may come in several pieces, so they are
        // joined before the comparison.
        ASSERT_GE(trace.Events.size(), 2u);
        EXPECT_EQ(trace.Events.front(), "response");
        std::string body;
        for (std::size_t i = 1; i < trace.Events.size(); ++i) body += trace.Events[i];
        EXPECT_EQ(body, "hello");
        EXPECT_EQ(r.StatusCode, 200);
        EXPECT_EQ(trace.Response.ContentLength, c.contentLength);
        EXPECT_EQ(trace.Response.TransferEncoding, c.transferEncoding);
        EXPECT_EQ(r.Url, server.Url("/data.csv"));
        // The server records a request before it sends the answer, so the entry is there once Get
        // has returned.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "QuillmoorTest/1");
    }
}

// An error status raises before the response callback or the sink has run, so an error page cannot
// be taken for data.
TEST(HttpClient, ErrorStatusRaisesTheStatusLineWithoutBody) {
    for (const std::string status : {"404 Not Found", "500 Internal Server Error"}) {
        TLoopbackHttpServer server([&](const TLoopbackRequest&) {
            return TLoopbackHttpServer::Response(status, "<html>error page</html>");
        });
        THttpClient client;
        TTrace trace;
        trace.Attach(client);
        try {
            client.Get(server.Url("/missing"), trace.Sink());
            ADD_FAILURE() << status << " did not raise";
        } catch (const EHttpError& e) {
            EXPECT_EQ(std::string(e.what()), "HTTP/1.1 " + status);
            // stol stops at the space: "404 Not Found" gives 404.
            EXPECT_EQ(e.StatusCode(), std::stol(status));
        }
        EXPECT_TRUE(trace.Events.empty()) << status;
    }
}

TEST(HttpClient, RedirectsFollowedOnlyToHttp) {
    TLoopbackHttpServer server([](const TLoopbackRequest& r) -> std::string {
        if (r.Target == "/final") return TLoopbackHttpServer::Response("200 OK", "final");
        // The wanted location travels in the request itself: "/to?/final" loses its first four
        // characters and redirects to "/final". One server thus serves all the cases.
        return "HTTP/1.1 302 Found\r\nLocation: " + r.Target.substr(std::string("/to?").size()) +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    });
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {"/final", true},
        {"http://127.0.0.1:" + port + "/final", true},
        {"ftp://127.0.0.1:" + port + "/final", false},
        {"file:///etc/hostname", false},
        {"gopher://127.0.0.1:" + port + "/final", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        THttpClient client;
        std::string body;
        if (c.followed) {
            const THttpResponse r = client.Get(server.Url("/to?" + c.location), body);
            EXPECT_EQ(body, "final");
            // The response carries the address the redirect led to, not the one asked for.
            EXPECT_EQ(r.Url, server.Url("/final"));
        } else {
            EXPECT_THROW(client.Get(server.Url("/to?" + c.location), body), EHttpError);
            EXPECT_EQ(body, "");
        }
    }
    // The limit on schemes holds for the first URL as well as for a redirect.
    THttpClient client;
    std::string body;
    for (const std::string& url : {std::string("file:///etc/hostname"), "ftp://127.0.0.1:" + port + "/x"}) {
        EXPECT_THROW(client.Get(url, body), EHttpError) << url;
    }
}

TEST(HttpClient, FailuresCarryTheTransferMessage) {
    int closedPort;
    {
        // Borrows a port the system picked as free and gives it back at the end of the block, so
        // that a connection to it finds no listener.
        TLoopbackHttpServer gone([](const TLoopbackRequest&) { return std::string(); });
        closedPort = gone.Port();
    }
    TLoopbackHttpServer truncated([](const TLoopbackRequest&) {
        // Promises 1000 bytes, sends 9 and closes, so the transfer ends short after a good status
        // line.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly this");
    });
    THttpClient client;
    std::string body;
    const std::string urls[] = {"http://127.0.0.1:" + std::to_string(closedPort) + "/", truncated.Url("/")};
    for (const auto& url : urls) {
        try {
            client.Get(url, body);
            ADD_FAILURE() << url << " did not raise";
        } catch (const EHttpError& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << url;
            // 0 means the transfer itself failed. The truncated answer gives 0 too, although its
            // status line said 200.
            EXPECT_EQ(e.StatusCode(), 0) << url;
        }
    }
}

TEST(HttpClient, AbortFromTickWhileServerIsSilentAndFromSink) {
    // These three are declared before the server and so are destroyed after it, when the thread
    // that uses them has ended.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    TLoopbackHttpServer server([&](const TLoopbackRequest& r) {
        if (r.Target == "/silent") {
            std::unique_lock<std::mutex> lock(mutex);
            // The server has one thread, so this wait also holds up later requests until the test
            // sets the flag. The ten seconds bound the wait if it never does.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        }
        return TLoopbackHttpServer::Response("200 OK", std::string(1 << 20, 'x'));
    });

    THttpClient client;
    int ticks = 0;
    client.SetOnTick([&] {
        // No answer has been sent at this point, so the abort has to work without any data
        // arriving.
        if (++ticks == 2) client.Abort();
    });
    std::string body;
    EXPECT_THROW(client.Get(server.Url("/silent"), body), EHttpAborted);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that the handler cannot miss the change between testing the flag
        // and going to sleep.
        released = true;
    }
    cv.notify_all();

    // From here on an abort can come only from the sink.
    client.SetOnTick(nullptr);
    std::size_t pieces = 0;
    EXPECT_THROW(client.Get(server.Url("/big"),
                            [&](const char*, std::size_t) {
                                if (++pieces == 1) client.Abort();
                            }),
                 EHttpAborted);
    // Once the sink has aborted, it is not called again for the rest of the 1 MiB body.
    EXPECT_EQ(pieces, 1u);

    // A new request is not affected by the last abort.
    EXPECT_NO_THROW(client.Get(server.Url("/big"), body));
    EXPECT_EQ(body.size(), 1u << 20);
}

TEST(HttpClient, SinkExceptionLeavesTheRequest) {
    // The caller's own error type comes back unchanged.
    struct EDiskFull : std::runtime_error {
        EDiskFull() : std::runtime_error("disk full") {}
    };
    TLoopbackHttpServer server(
        [](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", "x"); });
    THttpClient client;
    // EXPECT_THROW goes by type, so an EHttpError wrapped around the sink's error would fail here.
    EXPECT_THROW(client.Get(server.Url("/"), [](const char*, std::size_t) { throw EDiskFull(); }), EDiskFull);
}

TEST(HttpClient, MultipartPostSendsPartsInOrder) {
    // The process id keeps test processes that run at the same time from sharing the file.
    const fs::path shot = fs::temp_directory_path() / ("qm_http_shot_" + std::to_string(::getpid()) + ".jpg");
    {
        // The block closes the stream, so the bytes are in the file before the form is built.
        std::ofstream out(shot, std::ios::binary);
        // 13 is four bytes given as escapes plus the nine letters of "jpegbytes".
        out << std::string("\xFF\xD8\xFF\xE0jpegbytes", 13);
    }
    TLoopbackHttpServer server([](const TLoopbackRequest&) {
        return TLoopbackHttpServer::Response("200 OK", "<html>thanks</html>");
    });
    THttpForm form;
    form.AddText("app_name", "Quillmoor");
    form.AddText("msg", "Caf\xC3\xA9 failed");
    form.AddFile("screenshot", shot.string(), "mime/jpeg");
    form.AddText("log", "line 1\r\nline 2");
    THttpClient client;
    std::string answer;
    const THttpResponse r = client.Post(server.Url("/report_exception.php"), form, answer);
    // Removed ahead of the checks, because a failing ASSERT leaves the test at once.
    fs::remove(shot);

    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(answer, "<html>thanks</html>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    // rfind from position 0 tests for a prefix; the boundary that follows is left open.
    EXPECT_EQ(requests[0].Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    const std::string& body = requests[0].Body;
    // Text parts carry a charset and a transfer encoding, the file part just the type it was
    // given. The line break inside the log must arrive unchanged.
    const std::string expected[] = {
        "name=\"app_name\"\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nQuillmoor\r\n",
        "name=\"msg\"\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nCaf\xC3\xA9 failed\r\n",
        "name=\"screenshot\"; filename=\"" + shot.filename().string() +
            "\"\r\nContent-Type: mime/jpeg\r\n\r\n" + std::string("\xFF\xD8\xFF\xE0jpegbytes", 13) + "\r\n",
        "name=\"log\"\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nline 1\r\nline 2\r\n",
    };
    // Each search starts where the part before it ended, so parts that are all present but in
    // another order fail too. The boundary lines between them are not compared.
    std::size_t at = 0;
    for (const auto& part : expected) {
        const std::size_t found = body.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order:\n" << part << "\nin:\n" << body;
        at = found + part.size();
    }
}

namespace {

// A TLS server on 127.0.0.1 with a freshly made self-signed certificate: any client that
// verifies its peer must refuse it. Answers 200 to whoever completes the handshake.
class TSelfSignedTlsServer {
public:
    TSelfSignedTlsServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        // The field counts from zero, so 2 means an X.509 version 3 certificate.
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
        // Valid from now for 3600 seconds, so that the dates give a client no reason to refuse it.
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Subject and issuer are the same name and the key signs its own certificate, so no
        // authority stands behind it.
        X509_set_issuer_name(cert_, name);
        X509_sign(cert_, key_, EVP_sha256());
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert_);
        SSL_CTX_use_PrivateKey(ctx_, key_);
        // Started last: a connection may run Answer on the listener's thread at once, and Answer
        // needs the finished context.
        listener_ = std::make_unique<qm::test::TLoopbackListener>([this](int fd) { Answer(fd); });
    }

    ~TSelfSignedTlsServer() {
        // Joins the listener's thread first, as Answer could otherwise use the context after it is
        // freed.
        listener_.reset();
        SSL_CTX_free(ctx_);
        // The context took references of its own to the certificate and the key, so ours still
        // have to be dropped.
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }

    int Port() const { return listener_->Port(); }

private:
    // Runs on the listener's thread, one connection at a time. SSL_free leaves the descriptor
    // open, and the listener closes it after the return.
    void Answer(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // When a client breaks off the handshake this is not 1, and no answer is sent.
        if (SSL_accept(ssl) == 1) {
            char buffer[4096];
            SSL_read(ssl, buffer, sizeof buffer);
            const std::string answer = TLoopbackHttpServer::Response("200 OK", "secret");
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    // Held by pointer, so that the constructor can start it late and the destructor can stop it
    // early.
    std::unique_ptr<qm::test::TLoopbackListener> listener_;
};
}  // namespace

TEST(HttpClient, UnverifiedTlsPeerIsRefusedWhateverTheSchemeCase) {
    TSelfSignedTlsServer server;
    // Schemes are compared without case, so HTTPS must be verified just as https is. A client that
    // looked for the lower-case text alone would skip the check.
    for (const std::string scheme : {"https", "HTTPS"}) {
        THttpClient client;
        std::string body;
        try {
            client.Get(scheme + "://127.0.0.1:" + std::to_string(server.Port()) + "/", body);
            ADD_FAILURE() << scheme << ": an unverified peer was accepted";
        } catch (const EHttpError& e) {
            // A refused connection would raise EHttpError too, so the message has to name the
            // certificate.
            EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
        }
        // Had the client gone on after the handshake, "secret" would be here.
        EXPECT_EQ(body, "");
    }
}

namespace {

// The first flight of a TLS client, made in memory.
std::string ClientHello() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    // Hands both buffers over to ssl; SSL_free releases them, so they must not be freed again.
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);  // wants to read the answer: the hello stays in the out buffer
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    // The data pointer leads into the out buffer, so the bytes are copied before SSL_free.
    std::string hello(data, static_cast<std::size_t>(size));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return hello;
}

}  // namespace

// A client that hangs up in the middle of the handshake (as one without CA certificates does)
// leaves the server writing into a closed socket: that is an error of the write, not the end of
// the test process.
TEST(HttpClient, PeerHangingUpMidHandshakeLeavesTheServerAlive) {
    TSelfSignedTlsServer server;
    // Whether the close comes before or during the server's write is a matter of timing, so one
    // round could miss the case.
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // A whole ClientHello, then gone: the server's answer meets a closed connection.
        const std::string hello = ClientHello();
        ASSERT_GT(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), 0);
        ::close(fd);
    }
    // The server still answers a well-behaved client, which refuses its certificate.
    THttpClient client;
    std::string body;
    // The server takes connections in turn, so this one is handled after the twenty broken ones.
    EXPECT_THROW(client.Get("https://127.0.0.1:" + std::to_string(server.Port()) + "/", body), EHttpError);
}
