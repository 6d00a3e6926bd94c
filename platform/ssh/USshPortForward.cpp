/*
 * Carries connections made to a loopback port through an SSH session, one channel for each
 * connection. Connect binds the port, makes a wake-up event and starts a worker thread; Run then
 * polls that event, the listener, the session's socket and the local sockets in one loop, accepts
 * connections and lets each TConnection pump bytes both ways. Disconnect raises Stopping, wakes
 * and joins the worker, and only then closes the descriptors. The worker reports failures through
 * Error, which is shared under a lock.
 */
#include "platform/ssh/USshPortForward.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/ssh/USshClient.h"
#include "platform/ssh/USshLibrary.h"

namespace qm {

namespace {

// Size of Pump's buffer, and so the most that one connection moves in each direction per pass; a
// busy connection can not starve the others.
constexpr std::size_t kChunk = 32 * 1024;

// Listens on 127.0.0.1:port (0: any free port), or gives -1 when the port is taken.
int ListenOn(int port) {
    // Non-blocking, so that the accept loop in Run ends with an error once the queue is empty
    // instead of waiting there.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets the port be bound again while old connections from it linger in TIME_WAIT; a port with
    // a live listener is still refused.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// One accepted local connection and its channel.
struct TSshPortForward::TConnection {
    int Socket;
    ssh_channel Channel;
    std::string Pending;  // channel bytes the socket has not taken yet
    // Offset in Pending of the first byte not yet sent; Pending is refilled only when this has
    // reached its size.
    std::size_t Sent = 0;
    bool SocketEof = false;   // the local side will send no more
    bool ChannelEof = false;  // the remote side will send no more
    bool SocketShut = false;

    TConnection(int socket, ssh_channel channel) : Socket(socket), Channel(channel) {}
    ~TConnection() {
        // The channel belongs to the session, so this must run while the session exists: Run
        // clears its connections before it returns.
        if (!Ssh().ChannelIsClosed(Channel)) Ssh().ChannelClose(Channel);
        Ssh().ChannelFree(Channel);
        close(Socket);
    }
    bool Drained() const { return Sent == Pending.size(); }

    // Moves what can move without waiting. False when the connection is finished.
    bool Pump(short revents, bool& progress) {
        char buffer[kChunk];
        if (revents & POLLERR) return false;
        // Older channel bytes go first, and the channel is not read again while any remain.
        // Pending thus never exceeds one chunk, however slowly the local side reads.
        if (!Drained() && !Flush(progress)) return false;
        if (Drained() && !ChannelEof) {
            // The last argument picks the ordinary data stream, not stderr. A result of 0 means
            // that nothing has arrived yet and matches none of the cases below.
            const int n = Ssh().ChannelReadNonblocking(Channel, buffer, sizeof buffer, 0);
            if (n > 0) {
                Pending.assign(buffer, std::size_t(n));
                Sent = 0;
                progress = true;
                if (!Flush(progress)) return false;
            } else if (n == SSH_EOF) {
                ChannelEof = true;
            } else if (n == SSH_ERROR) {
                return false;
            }
        }
        // The remote end of stream is passed on only after the last pending byte, and as a
        // half-close, so the local side can go on sending.
        if (ChannelEof && Drained() && !SocketShut) {
            shutdown(Socket, SHUT_WR);
            SocketShut = true;
            progress = true;
        }
        if (!SocketEof && (revents & POLLIN)) {
            // Takes from the socket no more than the server accepts now, so ChannelWrite need not
            // wait for window space. With a window of 1000 and 4096 bytes waiting, 1000 are read
            // and 3096 stay in the kernel for a later pass.
            const std::uint32_t window = Ssh().ChannelWindowSize(Channel);
            if (window > 0) {
                const ssize_t n =
                    recv(Socket, buffer, std::min<std::size_t>(window, sizeof buffer), MSG_DONTWAIT);
                if (n > 0) {
                    if (Ssh().ChannelWrite(Channel, buffer, std::uint32_t(n)) != n) return false;
                    progress = true;
                } else if (n == 0) {
                    SocketEof = true;
                    Ssh().ChannelSendEof(Channel);
                    progress = true;
                } else if (errno != EAGAIN && errno != EINTR) {
                    return false;
                }
            }
        } else if (revents & POLLHUP) {
            return false;  // the local side is gone in both directions
        }
        if (Drained() && Ssh().ChannelIsClosed(Channel)) return false;
        return !(Drained() && ChannelEof && SocketEof);
    }

    // Sends what the socket takes; a full socket buffer is no failure. MSG_NOSIGNAL turns a
    // vanished peer into an error code instead of a SIGPIPE that would end the process. Call it
    // only with bytes left, as a result of 0 counts as failure.
    bool Flush(bool& progress) {
        const ssize_t n =
            send(Socket, Pending.data() + Sent, Pending.size() - Sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            Sent += std::size_t(n);
            progress = true;
            return true;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }

    short Events() const {
        short events = 0;
        // With the window shut Pump would not read, and asking for POLLIN anyway would make poll
        // return at once, again and again. POLLOUT is limited to pending bytes for the same
        // reason.
        if (!SocketEof && Ssh().ChannelWindowSize(Channel) > 0) events |= POLLIN;
        if (!Drained()) events |= POLLOUT;
        return events;
    }
};

TSshPortForward::TSshPortForward(TSshClient& client) : Client(&client) {
    client.Forwards.push_back(this);
}

TSshPortForward::~TSshPortForward() {
    Disconnect();
    // The client holds a raw pointer to this object, which has to be gone before the object is.
    if (Client) std::erase(Client->Forwards, this);
}

std::string TSshPortForward::LastError() const {
    std::lock_guard lock(ErrorLock);
    return Error;
}

void TSshPortForward::SetError(std::string message) {
    std::lock_guard lock(ErrorLock);
    Error = std::move(message);
}

void TSshPortForward::Connect() {
    Disconnect();
    if (!Client || !Client->Connected())
        throw ESshError("Can not use SSH tunneling: the SSH connection is not open.");
    // The tunnel is reachable from this machine only: it carries database logons.
    for (int i = 0; i < PortTries && SourcePort + i <= 65535 && ListenFd < 0; ++i) {
        // With SourcePort 4217 and PortTries 20, ports 4217 to 4236 are tried in turn until one
        // can be listened on.
        ListenFd = ListenOn(SourcePort + i);
    }
    if (ListenFd < 0) throw ESshError("Can not use SSH tunneling: bind listen port error.");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(ListenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    SourcePort = ntohs(bound.sin_port);
    WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (WakeFd < 0) {
        close(ListenFd);
        // Back to -1, so that the next Disconnect does not close a number that may by then belong
        // to another descriptor.
        ListenFd = -1;
        throw ESshError("Can not use SSH tunneling: can not create the tunnel's wake-up event.");
    }
    const long timeout = Timeout;
    // Set before the worker starts, as the session must not be used from two threads. libssh reads
    // this option through a pointer to long, hence the copy.
    Ssh().OptionsSet(Client->Session, SSH_OPTIONS_TIMEOUT, &timeout);
    SetError("");
    Stopping = false;
    Worker = std::thread(&TSshPortForward::Run, this);
}

void TSshPortForward::Disconnect() {
    if (Worker.joinable()) {
        // Raised before the write, so the woken worker sees it; without the write, poll could
        // sleep on for up to a second. The descriptors are closed after the join because the
        // worker polls them.
        Stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(WakeFd, &one, sizeof one);
        Worker.join();
    }
    if (ListenFd >= 0) close(ListenFd);
    if (WakeFd >= 0) close(WakeFd);
    ListenFd = WakeFd = -1;
}

void TSshPortForward::Run() {
    ssh_session session = Client->Session;
    const std::string dest = DestHost + ":" + std::to_string(DestPort);
    ssh_event event = Ssh().EventNew();
    Ssh().EventAddSession(event, session);
    // Counts the packets libssh handles, wherever that happens: data it stores for a
    // channel already visited in a pass must not wait for the next wake-up.
    ssh_counter_struct received{};
    Ssh().SetCounters(session, nullptr, &received);

    std::vector<std::unique_ptr<TConnection>> connections;
    std::vector<pollfd> fds;
    bool sessionLost = false;
    // True when the last pass moved something. The next poll then does not wait, since libssh may
    // hold data that it has already taken from its socket, which poll can not see.
    bool again = false;
    while (!Stopping) {
        fds.clear();
        fds.push_back({WakeFd, POLLIN, 0});
        fds.push_back({ListenFd, POLLIN, 0});
        // poll skips a negative descriptor, so the slot is kept and the connections still begin at
        // index 3.
        fds.push_back({sessionLost ? -1 : Ssh().GetFd(session), POLLIN, 0});
        for (const auto& c : connections) fds.push_back({c->Socket, c->Events(), 0});
        if (poll(fds.data(), fds.size(), again ? 0 : 1000) < 0 && errno != EINTR) {
            SetError(std::string("SSH tunnel stopped: poll failed: ") + strerror(errno));
            break;
        }
        if (Stopping) break;
        const std::uint64_t packetsBefore = received.in_packets;
        bool progress = false;

        if (fds[2].revents && !sessionLost) {
            Ssh().EventDopoll(event, 0);
            if (!Ssh().IsConnected(session) || (Ssh().GetStatus(session) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
                sessionLost = true;
                SetError("The SSH connection was lost: " + std::string(Ssh().GetError(session)));
                connections.clear();
                continue;
            }
        }

        std::vector<std::unique_ptr<TConnection>> alive;
        // fds[3 + i] belongs to connections[i] only as long as the list is as it was when polled,
        // so new connections are accepted after this step.
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (connections[i]->Pump(fds[3 + i].revents, progress))
                alive.push_back(std::move(connections[i]));
            else
                progress = true;
        // Destroys the finished connections left in the old list, which closes their channels and
        // sockets.
        connections = std::move(alive);

        if (fds[1].revents & POLLIN) {
            while (true) {
                sockaddr_in peer{};
                socklen_t length = sizeof peer;
                const int fd = accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                       SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                if (sessionLost) {
                    // The port stays open after the session is lost; callers are dropped at once
                    // rather than left waiting in the queue.
                    close(fd);
                    continue;
                }
                ssh_channel channel = Ssh().ChannelNew(session);
                if (!channel || Ssh().ChannelOpenForward(channel, DestHost.c_str(), DestPort, "127.0.0.1",
                                                         ntohs(peer.sin_port)) != SSH_OK) {
                    SetError("Can not open the SSH tunnel to " + dest + ": " + Ssh().GetError(session));
                    // No TConnection owns the channel and the socket yet, so both are released by
                    // hand.
                    if (channel) Ssh().ChannelFree(channel);
                    close(fd);
                    continue;
                }
                connections.push_back(std::make_unique<TConnection>(fd, channel));
                progress = true;
            }
        }
        again = progress || received.in_packets != packetsBefore;
    }
    connections.clear();
    // The counters live on this stack, so libssh must let go of them before Run returns, or later
    // packets would be counted in dead memory.
    Ssh().SetCounters(session, nullptr, nullptr);
    Ssh().EventRemoveSession(event, session);
    Ssh().EventFree(event);
}

}  // namespace qm
