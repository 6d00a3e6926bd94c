#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/Exception.h"
#include "platform/ssh/USshClient.h"
#include "platform/ssh/USshPortForward.h"

using namespace qm;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const kSshd = "/usr/sbin/sshd";
const char* const kKeygen = "/usr/bin/ssh-keygen";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program without a shell; its output goes to `output` (or nowhere).
int RunProgram(const std::vector<std::string>& args, const fs::path& output = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int ListenLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

int FreePort() {
    const int fd = ListenLoopback(0);
    const int port = PortOf(fd);
    close(fd);
    return port;
}

// A connected socket to 127.0.0.1:port, or -1.
int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    timeval tv{10, 0};  // a broken tunnel fails the test instead of hanging it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

bool SendAll(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads until the peer closes (or `count` bytes when given).
std::string Receive(int fd, std::size_t count = SIZE_MAX) {
    std::string out;
    char buf[65536];
    while (out.size() < count) {
        const ssize_t n = recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
        if (n < 0) ADD_FAILURE() << "no end of input: " << strerror(errno);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

std::string CurrentUser() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "root";
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qm-ssh-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    fs::path Path;
};

// Echoes every byte back; the end of the input ends the connection.
class EchoServer {
public:
    EchoServer() : Listener(ListenLoopback(0)), Port(PortOf(Listener)) {
        Acceptor = std::thread([this] {
            while (true) {
                const int fd = accept(Listener, nullptr, nullptr);
                if (fd < 0) return;
                std::lock_guard lock(Lock);
                Sockets.push_back(fd);
                Workers.emplace_back([fd] {
                    char buf[65536];
                    ssize_t n;
                    while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
                        if (!SendAll(fd, std::string(buf, std::size_t(n)))) break;
                    shutdown(fd, SHUT_WR);
                });
            }
        });
    }
    ~EchoServer() {
        shutdown(Listener, SHUT_RDWR);
        Acceptor.join();
        close(Listener);
        std::lock_guard lock(Lock);
        for (int fd : Sockets) shutdown(fd, SHUT_RDWR);
        for (auto& t : Workers) t.join();
        for (int fd : Sockets) close(fd);
    }
    int Listener;
    int Port;

private:
    std::thread Acceptor;
    std::mutex Lock;
    std::vector<int> Sockets;
    std::vector<std::thread> Workers;
};

// An OpenSSH server of the test's own on a free loopback port: its own configuration,
// host key and authorized key in a temporary folder.
class SshServer {
public:
    // Empty on success, else why this machine can not run the server.
    std::string Start(const std::string& hostKeyType = "ed25519") {
        if (access(kSshd, X_OK) != 0 || access(kKeygen, X_OK) != 0)
            return "OpenSSH server or ssh-keygen is not installed";
        const fs::path d = Dir.Path;
        const std::vector<std::string> bits =
            hostKeyType == "rsa" ? std::vector<std::string>{"-b", "2048"} : std::vector<std::string>{};
        std::vector<std::string> hostArgs = {kKeygen, "-q", "-t", hostKeyType,
                                             "-N",    "",   "-f", (d / "host_key").string()};
        hostArgs.insert(hostArgs.end(), bits.begin(), bits.end());
        if (RunProgram(hostArgs) != 0 ||
            RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", ClientKey()}) != 0)
            return "ssh-keygen failed";
        fs::copy_file(ClientKey() + ".pub", d / "authorized_keys");
        Port = FreePort();
        std::ofstream(d / "sshd_config")
            << "Port " << Port << "\nListenAddress 127.0.0.1\n"
            << "HostKey " << (d / "host_key").string() << "\n"
            << "PidFile " << (d / "sshd.pid").string() << "\n"
            << "AuthorizedKeysFile " << (d / "authorized_keys").string() << "\n"
            << "StrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
            << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
            << "AllowTcpForwarding yes\nUseDNS no\nLogLevel VERBOSE\n";
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // A root sshd needs its privilege-separation folder, which only the service creates.
        if (geteuid() == 0) mkdir("/run/sshd", 0755);

        const std::string config = (d / "sshd_config").string(), log = (d / "sshd.log").string();
        std::vector<char*> argv = {const_cast<char*>(kSshd),          const_cast<char*>("-D"),
                                   const_cast<char*>("-e"),           const_cast<char*>("-f"),
                                   const_cast<char*>(config.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its session children die with it
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawn(&Pid, kSshd, &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            Pid = -1;
            return "can not start sshd";
        }
        for (int i = 0; i < 500; ++i) {
            if (const int fd = ConnectTo(Port); fd >= 0) {
                close(fd);
                return ProbeLogon();
            }
            int status;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = -1;
                return "sshd exited at start: " + ReadFile(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "sshd did not listen within 10 seconds: " + ReadFile(log);
    }

    // Without PAM, sshd turns away a user whose password is locked, as in many containers.
    std::string ProbeLogon() {
        TSshClient probe;
        probe.HostName = "127.0.0.1";
        probe.Port = Port;
        probe.UserName = CurrentUser();
        probe.Authentication = TSshAuthentication::PublicKey;
        probe.PrivateKeyFile = ClientKey();
        probe.KnownHostsFile = (Dir.Path / "probe_known_hosts").string();
        probe.OnValidateHostKey = [](const THostKeyInfo&) { return true; };
        try {
            probe.Connect();
        } catch (const Exception&) {
            if (Log().find("account is locked") != std::string::npos)
                return "sshd refuses the locked account of user " + CurrentUser();
        }
        return "";
    }

    // Stops the server. Its session processes start sessions of their own, out of reach of
    // the group signal; as their subreaper this process inherits and reaps them.
    ~SshServer() {
        if (Pid <= 0) return;
        kill(-Pid, SIGTERM);
        for (int i = 0; i < 250; ++i) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            if (errno == ECHILD) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (pid_t child : Children()) kill(child, SIGKILL);
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    }

    // The processes whose parent is this one.
    static std::vector<pid_t> Children() {
        std::vector<pid_t> children;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::istringstream stat(ReadFile(entry.path() / "stat"));
            std::string rest;
            pid_t pid = 0, parent = 0;
            // "pid (name) state ppid ..."; the name may hold blanks, so skip past its ')'.
            if (!(stat >> pid) || !std::getline(stat, rest, ')') || !(stat >> rest >> parent)) continue;
            if (parent == getpid()) children.push_back(pid);
        }
        return children;
    }

    std::string ClientKey() const { return (Dir.Path / "client_key").string(); }
    std::string HostPublicKey() const { return (Dir.Path / "host_key.pub").string(); }
    std::string KnownHosts() const { return (Dir.Path / "ssh" / "known_hosts").string(); }
    std::string Log() const { return ReadFile(Dir.Path / "sshd.log"); }
    // The known-hosts line of a public key file for this server.
    std::string KnownHostsLine(const std::string& publicKeyFile) const {
        return "[127.0.0.1]:" + std::to_string(Port) + " " + ReadFile(publicKeyFile);
    }
    // "SHA256:..." of a public key file, as ssh-keygen prints it.
    std::string FingerprintOf(const std::string& publicKeyFile) const {
        const fs::path out = Dir.Path / "fingerprint.txt";
        RunProgram({kKeygen, "-l", "-E", "sha256", "-f", publicKeyFile}, out);
        std::istringstream line(ReadFile(out));
        std::string bits, fingerprint;
        line >> bits >> fingerprint;
        return fingerprint;
    }

    TempDir Dir;
    int Port = 0;
    pid_t Pid = -1;
};

// Holds ports busy by listening on them.
struct HeldPorts {
    ~HeldPorts() { Release(); }
    void Release() {
        for (int fd : Fds) close(fd);
        Fds.clear();
    }
    // A first port of `count` consecutive free ones, all held; 0 when none was found.
    int HoldRange(int count) {
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int base = 20000 + int(random() % 12000);  // below the ephemeral range
            for (int i = 0; i < count; ++i) {
                const int fd = ListenLoopback(base + i);
                if (fd < 0) break;
                Fds.push_back(fd);
            }
            if (int(Fds.size()) == count) return base;
            Release();
        }
        return 0;
    }
    std::vector<int> Fds;
};

std::string MessageOf(auto&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

class SshTunnelTest : public testing::Test {
protected:
    void StartServer(const std::string& hostKeyType = "ed25519") {
        const std::string why = Server.Start(hostKeyType);
        if (!why.empty()) GTEST_SKIP() << "This machine can not run a test sshd: " << why;
    }
    void SetUp() override { StartServer(); }
    void TearDown() override {
        if (HasFailure()) std::cerr << "sshd log:\n" << Server.Log();
    }

    // A client for the test server, its host key known unless told otherwise.
    void Configure(TSshClient& client, bool knowHostKey = true) {
        client.HostName = "127.0.0.1";
        client.Port = Server.Port;
        client.UserName = CurrentUser();
        client.Authentication = TSshAuthentication::PublicKey;
        client.PrivateKeyFile = Server.ClientKey();
        client.KnownHostsFile = Server.KnownHosts();
        if (knowHostKey) {
            fs::create_directories(fs::path(Server.KnownHosts()).parent_path());
            std::ofstream(Server.KnownHosts()) << Server.KnownHostsLine(Server.HostPublicKey());
        }
    }

    SshServer Server;
};

class SshRsaHostTest : public SshTunnelTest {
protected:
    void SetUp() override { StartServer("rsa"); }
};

}  // namespace

TEST_F(SshTunnelTest, CarriesBytesBothWays) {
    EchoServer echo;
    TSshClient client;
    Configure(client);
    ASSERT_NO_THROW(client.Connect());
    TSshPortForward tunnel(client);
    tunnel.SourcePort = FreePort();
    tunnel.DestHost = "127.0.0.1";
    tunnel.DestPort = echo.Port;
    const int first = tunnel.SourcePort;
    ASSERT_NO_THROW(tunnel.Connect());
    EXPECT_TRUE(tunnel.Connected());
    EXPECT_EQ(tunnel.SourcePort, first);

    // A stream larger than the channel windows, with a second connection in between.
    std::string big(3 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : big) c = char(random());
    const int a = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(a, 0);
    std::thread writer([&] {
        SendAll(a, big);
        shutdown(a, SHUT_WR);
    });
    const int b = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(SendAll(b, "ping"));
    EXPECT_EQ(Receive(b, 4), "ping");
    close(b);
    const std::string back = Receive(a);  // ends when the end of input has come round
    writer.join();
    close(a);
    EXPECT_EQ(back.size(), big.size());
    EXPECT_TRUE(back == big);
    EXPECT_EQ(tunnel.LastError(), "");

    // Disconnecting the client closes the tunnel and its port.
    client.Disconnect();
    EXPECT_FALSE(tunnel.Connected());
    EXPECT_EQ(ConnectTo(tunnel.SourcePort), -1);
}

TEST_F(SshTunnelTest, PicksTheNextFreePort) {
    TSshClient client;
    Configure(client);
    ASSERT_NO_THROW(client.Connect());
    TSshPortForward tunnel(client);
    tunnel.DestHost = "127.0.0.1";
    tunnel.DestPort = 9;

    HeldPorts held;
    const int base = held.HoldRange(21);
    ASSERT_NE(base, 0) << "no 21 free consecutive ports";
    close(held.Fds[20]);  // the port just past the range stays free: it must not be taken
    held.Fds.pop_back();
    tunnel.SourcePort = base;
    EXPECT_EQ(MessageOf([&] { tunnel.Connect(); }), "Can not use SSH tunneling: bind listen port error.");
    EXPECT_FALSE(tunnel.Connected());

    // With only the first port busy the second is taken, and the next start begins there.
    for (std::size_t i = 1; i < held.Fds.size(); ++i) close(held.Fds[i]);
    held.Fds.resize(1);
    ASSERT_NO_THROW(tunnel.Connect());
    EXPECT_EQ(tunnel.SourcePort, base + 1);
    tunnel.Disconnect();
    held.Release();
    ASSERT_NO_THROW(tunnel.Connect());
    EXPECT_EQ(tunnel.SourcePort, base + 1);
}

TEST_F(SshTunnelTest, ChecksTheHostKey) {
    TSshClient probe;
    Configure(probe, false);
    std::vector<THostKeyInfo> asked;
    const auto answer = [&](bool accept) {
        return [&asked, accept](const THostKeyInfo& info) {
            asked.push_back(info);
            return accept;
        };
    };
    struct Case {
        const char* name;
        bool storedOther;  // the known-hosts file holds another key for the server
        THostKeyValidator validator;
        const char* error;  // empty: connects
        std::size_t askedAfter;
    } cases[] = {
        {"unknown, no window", false, nullptr, "The authenticity of server can not be verified.", 0},
        {"unknown, refused", false, answer(false), "The authenticity of server can not be verified.", 1},
        {"unknown, accepted", false, answer(true), "", 2},
        {"now known", false, nullptr, "", 2},
        {"changed", true, answer(true), "has changed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedOther) {
            const std::string other = (Server.Dir.Path / "other_key").string();
            ASSERT_EQ(RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", other}), 0);
            std::ofstream(Server.KnownHosts()) << Server.KnownHostsLine(other + ".pub");
        }
        TSshClient client;
        Configure(client, false);
        client.OnValidateHostKey = c.validator;
        const std::string message = MessageOf([&] { client.Connect(); });
        if (*c.error) {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_FALSE(client.Connected());
        } else {
            EXPECT_EQ(message, "(no exception)");
            EXPECT_TRUE(client.Connected());
        }
        EXPECT_EQ(asked.size(), c.askedAfter);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].Host, "127.0.0.1");
    EXPECT_EQ(asked[0].Port, Server.Port);
    EXPECT_EQ(asked[0].KeyType, "ssh-ed25519");
    EXPECT_EQ(asked[0].Bits, 256);
    EXPECT_EQ(asked[0].Fingerprint, Server.FingerprintOf(Server.HostPublicKey()));
}

TEST_F(SshRsaHostTest, DescribesTheKey) {
    TSshClient client;
    Configure(client, false);
    THostKeyInfo seen;
    client.OnValidateHostKey = [&](const THostKeyInfo& info) {
        seen = info;
        return false;
    };
    EXPECT_THROW(client.Connect(), Exception);
    EXPECT_EQ(seen.KeyType, "ssh-rsa");
    EXPECT_EQ(seen.Bits, 2048);
    EXPECT_EQ(seen.Fingerprint, Server.FingerprintOf(Server.HostPublicKey()));
}

TEST_F(SshTunnelTest, RefusedLogons) {
    const std::string stranger = (Server.Dir.Path / "stranger_key").string();
    ASSERT_EQ(RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", stranger}), 0);
    struct Case {
        const char* name;
        TSshAuthentication authentication;
        std::string password, keyFile;
        int port;  // 0: the server's
        const char* error;
    } cases[] = {
        {"wrong password", TSshAuthentication::Password, "not-the-password", "", 0,
         "SSH authentication failed for user "},
        {"key not authorized", TSshAuthentication::PublicKey, "", stranger, 0,
         "SSH authentication failed for user "},
        {"no key file", TSshAuthentication::PublicKey, "", stranger + ".missing", 0,
         "Can not read the private key file "},
        {"nothing listening", TSshAuthentication::PublicKey, "", "", FreePort(),
         "Can not connect to SSH server 127.0.0.1:"},
    };
    for (const auto& c : cases) {
        TSshClient client;
        Configure(client);
        client.Authentication = c.authentication;
        client.Password = c.password;
        if (!c.keyFile.empty()) client.PrivateKeyFile = c.keyFile;
        if (c.port) client.Port = c.port;
        const std::string message = MessageOf([&] { client.Connect(); });
        EXPECT_EQ(message.rfind(c.error, 0), 0u) << c.name << ": " << message;
        EXPECT_FALSE(client.Connected()) << c.name;
    }
}

TEST_F(SshTunnelTest, UnreachableDestination) {
    TSshClient client;
    Configure(client);
    TSshPortForward tunnel(client);
    EXPECT_EQ(MessageOf([&] { tunnel.Connect(); }),
              "Can not use SSH tunneling: the SSH connection is not open.");
    ASSERT_NO_THROW(client.Connect());
    tunnel.SourcePort = 0;
    tunnel.DestHost = "127.0.0.1";
    tunnel.DestPort = FreePort();
    ASSERT_NO_THROW(tunnel.Connect());
    const int fd = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Receive(fd), "");  // closed at once
    close(fd);
    EXPECT_EQ(tunnel.LastError().rfind(
                  "Can not open the SSH tunnel to 127.0.0.1:" + std::to_string(tunnel.DestPort), 0),
              0u)
        << tunnel.LastError();
    EXPECT_TRUE(tunnel.Connected());
}
