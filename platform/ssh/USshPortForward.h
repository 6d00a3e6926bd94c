#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qm {

class TSshClient;

// Local port forwarding over a connected TSshClient: a port on 127.0.0.1 whose connections
// are carried to DestHost:DestPort by the SSH server, one direct-tcpip channel each. A
// thread of its own accepts and moves the bytes; from Connect to Disconnect the client's
// session belongs to that thread. The client must outlive the forward.
class TSshPortForward {
public:
    explicit TSshPortForward(TSshClient& client);
    ~TSshPortForward();
    TSshPortForward(const TSshPortForward&) = delete;
    TSshPortForward& operator=(const TSshPortForward&) = delete;

    // The first local port tried (0: any free one); after Connect, the port listened on, so that the next
    // Connect starts there.
    int SourcePort = 4217;
    // Consecutive ports tried, SourcePort included.
    int PortTries = 20;
    std::string DestHost;
    int DestPort = 0;
    // Seconds allowed to open the channel of each forwarded connection.
    int Timeout = 15;

    // Listens and starts forwarding. Throws "Can not use SSH tunneling: bind listen port
    // error." when no port of the range can be listened on.
    void Connect();
    // Closes the port and every forwarded connection. Safe when not connected.
    void Disconnect();
    bool Connected() const { return Worker.joinable(); }

    // Why the last forwarded connection failed or the SSH session was lost; empty if none.
    std::string LastError() const;

private:
    friend class TSshClient;
    struct TConnection;

    void Run();
    void SetError(std::string message);

    TSshClient* Client;
    int ListenFd = -1;
    int WakeFd = -1;
    std::thread Worker;
    std::atomic<bool> Stopping{false};
    mutable std::mutex ErrorLock;
    std::string Error;
};

}  // namespace qm
