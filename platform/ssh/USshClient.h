#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct ssh_session_struct;

namespace qm {

class TSshPortForward;

// A connection, authentication or forward that could not be made. A standard error, as this
// layer stands below the program's own code.
class ESshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSshAuthentication { Password, PublicKey };

// The host key an SSH server presented, for a user to judge.
struct THostKeyInfo {
    std::string Host;         // the host name as given to the client
    int Port = 0;             // the SSH port
    std::string KeyType;      // "ssh-ed25519", "ssh-rsa", ...
    std::string Fingerprint;  // "SHA256:" and the base64 digest
    int Bits = 0;             // key length in bits (0 when not known)
};

// Asked when the server's host key is not in the known-hosts file. True accepts the key,
// which is then added to the file. Without a validator an unknown key is refused.
using THostKeyValidator = std::function<bool(const THostKeyInfo&)>;

// An SSH client session: password or public-key authentication, host key checked
// against a known-hosts file. A changed host key is always refused.
class TSshClient {
public:
    TSshClient();
    ~TSshClient();
    TSshClient(const TSshClient&) = delete;
    TSshClient& operator=(const TSshClient&) = delete;

    std::string HostName;
    int Port = 22;
    std::string UserName;  // empty: the current user
    TSshAuthentication Authentication = TSshAuthentication::Password;
    // The password, or with public-key authentication the passphrase of the private key.
    std::string Password;
    // Public-key authentication: this private key file; empty tries the SSH agent and the
    // default identities of ~/.ssh.
    std::string PrivateKeyFile;
    // Empty means DefaultKnownHostsFile().
    std::string KnownHostsFile;
    // Seconds allowed for connecting and for each blocking exchange with the server.
    int Timeout = 15;
    THostKeyValidator OnValidateHostKey;

    // Connects and authenticates, first closing an open session and its forwards.
    // Throws ESshError with the reason when the connection is not made.
    void Connect();
    // Stops the forwards that run over the session, then closes it. Safe when closed.
    void Disconnect();
    bool Connected() const { return Session != nullptr; }

    // ~/.ssh/known_hosts of the user ($HOME first).
    static std::string DefaultKnownHostsFile();

private:
    friend class TSshPortForward;

    std::string KnownHostsPath() const;
    void CheckHostKey();
    void Authenticate();
    [[noreturn]] void Fail(const std::string& message);

    ssh_session_struct* Session = nullptr;
    std::vector<TSshPortForward*> Forwards;
};

}  // namespace qm
