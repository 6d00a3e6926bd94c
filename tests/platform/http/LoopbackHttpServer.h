#pragma once
// Servers on 127.0.0.1 for tests. The HTTP server takes one request per connection and
// answers with the raw bytes a handler returns.
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::test {

struct TLoopbackRequest {
    std::string Method;
    std::string Target;
    std::string Head;  // request line and headers, CR LF separated
    std::string Body;

    // The value of a header, the name compared without case; empty when absent.
    std::string Header(const std::string& name) const {
        std::size_t pos = Head.find("\r\n");
        while (pos != std::string::npos && pos + 2 < Head.size()) {
            const std::size_t start = pos + 2;
            const std::size_t end = Head.find("\r\n", start);
            const std::string line = Head.substr(start, end - start);
            const std::size_t colon = line.find(':');
            if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
                const std::size_t v = line.find_first_not_of(' ', colon + 1);
                return v == std::string::npos ? "" : line.substr(v);
            }
            pos = end;
        }
        return "";
    }
};

// Accepts connections on 127.0.0.1 on its own thread, hands each to a handler, then closes it.
// A peer may hang up before a handler has written (TLS libraries write without MSG_NOSIGNAL):
// SIGPIPE is ignored from the first listener on, so that is an error of the write, not the end
// of the test process.
class TLoopbackListener {
public:
    explicit TLoopbackListener(std::function<void(int fd)> onConnection)
        : onConnection_(std::move(onConnection)) {
        ::signal(SIGPIPE, SIG_IGN);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("loopback listener: cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~TLoopbackListener() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }

    int Port() const { return port_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            onConnection_(fd);
            ::close(fd);
        }
    }

    std::function<void(int fd)> onConnection_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TLoopbackHttpServer {
public:
    using THandler = std::function<std::string(const TLoopbackRequest&)>;

    explicit TLoopbackHttpServer(THandler handler)
        : handler_(std::move(handler)), listener_([this](int fd) { Answer(fd); }) {}

    int Port() const { return listener_.Port(); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    std::vector<TLoopbackRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // A complete response with a Content-Length.
    static std::string Response(const std::string& status, const std::string& body,
                                const std::string& extraHeaders = "") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void Answer(int fd) {
        TLoopbackRequest request;
        if (!Read(fd, request)) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        Send(fd, handler_(request));
    }

    static void Send(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client went away
            sent += static_cast<std::size_t>(n);
        }
    }

    static bool Read(int fd, TLoopbackRequest& request) {
        std::string data;
        char buffer[16384];
        std::size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        request.Head = data.substr(0, headEnd);
        const std::size_t sp1 = request.Head.find(' ');
        const std::size_t sp2 = request.Head.find(' ', sp1 + 1);
        request.Method = request.Head.substr(0, sp1);
        request.Target = request.Head.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string length = request.Header("Content-Length");
        const std::size_t want = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
        if (want > 0 && strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0)
            Send(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        request.Body = data.substr(headEnd + 4);
        while (request.Body.size() < want) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            request.Body.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    THandler handler_;
    mutable std::mutex mutex_;
    std::vector<TLoopbackRequest> requests_;
    TLoopbackListener listener_;  // last: its thread stops before the rest goes
};

}  // namespace qm::test
