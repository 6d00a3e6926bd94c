#pragma once
#include <memory>
#include <string>

#include "platform/ssh/USshClient.h"
#include "platform/ssh/USshPortForward.h"

namespace qm {

// The SSH tunnel in front of a database connection: an SSH client with one
// local port forward. The port listens on 127.0.0.1 only; host keys are
// checked against the user's known-hosts file.
class TSSHConnection {
public:
    TSSHConnection();
    ~TSSHConnection();
    TSSHConnection(const TSSHConnection&) = delete;
    TSSHConnection& operator=(const TSSHConnection&) = delete;

    std::string Host;
    int Port = 0;
    std::string UserName;
    // "Password"; anything else authenticates by public key (agent or default identities).
    std::string Authentication = "Password";
    std::string Password;
    // The first local port tried; after a start, the port listened on, so the next start begins there.
    int LocalPort = 4217;
    // The database behind the tunnel; an empty DestHost is the SSH host itself.
    std::string DestHost;
    int DestPort = 0;
    // Asked about a host key that is not known yet (the GUI asks the user,
    // see HostKeyQuestion); true accepts and stores it. Unset, such a key is refused.
    THostKeyValidator OnConfirmHostKey;

    // Connects the client, then listens on the first free port from
    // LocalPort on (20 tries: "Can not use SSH tunneling: bind listen port
    // error.") and forwards it to DestHost:DestPort. A failure leaves the
    // tunnel stopped and raises the client's message.
    void StartTunnel();
    // Safe when nothing is open.
    void Stop();
    bool IsTunnelOpen() const { return Channel->Connected(); }

    // The question to put to the user about an unknown host key.
    static std::string HostKeyQuestion(const THostKeyInfo& key);

private:
    void ApplySettings();

    std::unique_ptr<TSshClient> Client;
    std::unique_ptr<TSshPortForward> Channel;
};

}  // namespace qm
