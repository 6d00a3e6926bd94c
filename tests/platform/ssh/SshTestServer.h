#pragma once
// A loopback OpenSSH server of a test's own (configuration, host key and authorized
// key in a temporary folder; nothing of the machine's sshd is used), an echo server to
// reach through it, an agent holding the client key, and socket helpers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <random>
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

#include "platform/ssh/USshClient.h"

extern char** environ;

namespace sshtest {

using qm::THostKeyInfo;
using qm::TSshAuthentication;
using qm::TSshClient;
namespace fs = std::filesystem;

inline const char* const kSshd = "/usr/sbin/sshd";
inline const char* const kKeygen = "/usr/bin/ssh-keygen";

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program without a shell; its output goes to `output` (or nowhere).
inline int RunProgram(const std::vector<std::string>& args, const fs::path& output = "/dev/null") {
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

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline int ListenLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

inline int FreePort() {
    const int fd = ListenLoopback(0);
    const int port = PortOf(fd);
    close(fd);
    return port;
}

// A connected socket to 127.0.0.1:port, or -1.
inline int ConnectTo(int port) {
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

inline bool SendAll(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads until the peer closes (or `count` bytes when given).
inline std::string Receive(int fd, std::size_t count = SIZE_MAX) {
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

inline std::string CurrentUser() {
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
        } catch (const qm::ESshError&) {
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

// An ssh-agent of the test's own holding a private key, for clients that authenticate by
// the agent; SSH_AUTH_SOCK points at it while it lives.
class SshAgent {
public:
    // Empty on success, else why the agent can not be used.
    std::string Start(const std::string& privateKeyFile) {
        const char* const agent = "/usr/bin/ssh-agent";
        const char* const add = "/usr/bin/ssh-add";
        if (access(agent, X_OK) != 0 || access(add, X_OK) != 0)
            return "ssh-agent or ssh-add is not installed";
        const std::string socket = (Dir.Path / "agent.sock").string();
        std::vector<char*> argv = {const_cast<char*>(agent), const_cast<char*>("-D"), const_cast<char*>("-a"),
                                   const_cast<char*>(socket.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&Pid, agent, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            Pid = -1;
            return "can not start ssh-agent";
        }
        for (int i = 0; i < 250 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const char* old = getenv("SSH_AUTH_SOCK");
        Saved = old ? std::optional<std::string>(old) : std::nullopt;
        EnvSet = true;
        setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
        if (RunProgram({add, "-q", privateKeyFile}) != 0) return "ssh-add failed";
        return "";
    }
    ~SshAgent() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        if (!EnvSet) return;
        if (Saved)
            setenv("SSH_AUTH_SOCK", Saved->c_str(), 1);
        else
            unsetenv("SSH_AUTH_SOCK");
    }

    TempDir Dir;
    pid_t Pid = -1;
    bool EnvSet = false;
    std::optional<std::string> Saved;
};

}  // namespace sshtest
