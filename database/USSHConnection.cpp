/*
 * Opens a port forward through an SSH client and tears both down again. The channel is built on
 * the client, so the client connects first and disconnects last, and the public fields reach the
 * client only when StartTunnel copies them in.
 */
#include "database/USSHConnection.h"

namespace qm {

namespace {

constexpr int kPortTries = 20;
constexpr int kTimeoutSeconds = 15;

}  // namespace

TSSHConnection::TSSHConnection()
    : Client(std::make_unique<TSshClient>()), Channel(std::make_unique<TSshPortForward>(*Client)) {
    Channel->PortTries = kPortTries;
    Channel->Timeout = kTimeoutSeconds;
    Client->Timeout = kTimeoutSeconds;
}

TSSHConnection::~TSSHConnection() {
    Stop();
}

void TSSHConnection::ApplySettings() {
    // Settings apply to a fresh connection, so a tunnel still open from an earlier start is closed
    // first.
    Stop();
    Client->Authentication =
        Authentication == "Password" ? TSshAuthentication::Password : TSshAuthentication::PublicKey;
    Client->HostName = Host;
    Client->Port = Port;
    Client->UserName = UserName;
    Client->Password = Password;
    Client->OnValidateHostKey = OnConfirmHostKey;
}

void TSSHConnection::StartTunnel() {
    ApplySettings();
    try {
        Client->Connect();
        Channel->SourcePort = LocalPort;
        Channel->DestHost = DestHost.empty() ? Host : DestHost;
        Channel->DestPort = DestPort;
        Channel->Connect();
        // The forward may have moved on from the port asked for, say from 4217 to 4218.
        LocalPort = Channel->SourcePort;
    } catch (...) {
        // Undoes a half-open tunnel, such as a connected client whose forward failed, before the
        // same exception goes on.
        Stop();
        throw;
    }
}

void TSSHConnection::Stop() {
    Channel->Disconnect();
    Client->Disconnect();
}

std::string TSSHConnection::HostKeyQuestion(const THostKeyInfo& key) {
    return "The authenticity of server can not be verified.\r\nFingerprint for the key received from "
           "server: " +
           key.Fingerprint + ".\r\nKey length: " + std::to_string(key.Bits) +
           " bits.\r\nAre you sure you want to continue connecting?";
}

}  // namespace qm
