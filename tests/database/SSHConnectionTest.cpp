#include <gtest/gtest.h>

#include "../foundation/TempDir.h"
#include "../platform/ssh/SshTestServer.h"
#include "TestUtil.h"
#include "database/UDBLogon.h"
#include "database/USSHConnection.h"

using namespace qm;
using namespace sshtest;

namespace {

// A loopback sshd that knows the client key held by an agent, and a home folder whose
// known-hosts file holds the server's key.
class SSHConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why = Server.Start();
        if (why.empty()) why = Agent.Start(Server.ClientKey());
        if (!why.empty()) GTEST_SKIP() << "This machine can not run a test sshd: " << why;
        env.Set("HOME", home.Path(""));
        env.Set("XDG_CONFIG_HOME", home.Path("config"));
        fs::create_directories(KnownHosts().parent_path());
        std::ofstream(KnownHosts()) << Server.KnownHostsLine(Server.HostPublicKey());
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "sshd log:\n" << Server.Log();
    }

    fs::path KnownHosts() const { return fs::path(home.Path(".ssh")) / "known_hosts"; }
    void Configure(TSSHConnection& tunnel) const {
        tunnel.Host = "127.0.0.1";
        tunnel.Port = Server.Port;
        tunnel.UserName = CurrentUser();
        tunnel.Authentication = "PublicKey";
    }

    SshServer Server;
    SshAgent Agent;  // stopped before the server
    TTempDir home;
    TScopedEnv env;
};

}  // namespace

TEST_F(SSHConnectionTest, ForwardsTheLocalPortToTheSshHost) {
    EchoServer echo;
    TSSHConnection tunnel;
    Configure(tunnel);
    tunnel.DestPort = echo.Port;  // no DestHost: the SSH host itself
    EXPECT_EQ(tunnel.LocalPort, 4217);
    const int held = ListenLoopback(4217);  // busy, by us or by someone else
    ASSERT_NO_THROW(tunnel.StartTunnel());
    if (held >= 0) close(held);
    EXPECT_GT(tunnel.LocalPort, 4217);
    EXPECT_LE(tunnel.LocalPort, 4236);
    EXPECT_TRUE(tunnel.IsTunnelOpen());
    const int fd = ConnectTo(tunnel.LocalPort);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "through the tunnel"));
    EXPECT_EQ(Receive(fd, 18), "through the tunnel");
    close(fd);

    const int used = tunnel.LocalPort;
    tunnel.Stop();
    EXPECT_FALSE(tunnel.IsTunnelOpen());
    EXPECT_EQ(ConnectTo(used), -1);
    EXPECT_EQ(tunnel.LocalPort, used);  // the next start begins there
    tunnel.Stop();                      // nothing open: no harm

    // Twenty busy ports from the first one tried.
    HeldPorts ports;
    tunnel.LocalPort = ports.HoldRange(20);
    ASSERT_NE(tunnel.LocalPort, 0) << "no 20 free consecutive ports";
    EXPECT_EQ(MessageOf([&] { tunnel.StartTunnel(); }), "Can not use SSH tunneling: bind listen port error.");
    EXPECT_FALSE(tunnel.IsTunnelOpen());
}

TEST_F(SSHConnectionTest, UnknownHostKeyIsRefusedWithoutAWindow) {
    fs::remove(KnownHosts());
    TSSHConnection tunnel;
    Configure(tunnel);
    tunnel.DestPort = 9;
    const std::string message = MessageOf([&] { tunnel.StartTunnel(); });
    EXPECT_EQ(message.rfind("The authenticity of server can not be verified.", 0), 0u) << message;
    EXPECT_FALSE(tunnel.IsTunnelOpen());
    EXPECT_FALSE(fs::exists(KnownHosts()));

    // The window asks; a key accepted once is kept and not asked about again.
    std::string question;
    tunnel.OnConfirmHostKey = [&](const THostKeyInfo& key) {
        question = TSSHConnection::HostKeyQuestion(key);
        return true;
    };
    ASSERT_NO_THROW(tunnel.StartTunnel());
    EXPECT_EQ(
        question.rfind("The authenticity of server can not be verified.\r\nFingerprint for the key received "
                       "from server: " +
                           Server.FingerprintOf(Server.HostPublicKey()) + ".\r\nKey length: 256 bits.\r\n",
                       0),
        0u)
        << question;
    tunnel.Stop();
    tunnel.OnConfirmHostKey = nullptr;
    EXPECT_NO_THROW(tunnel.StartTunnel());
}

TEST_F(SSHConnectionTest, OracleSessionLogonGoesThroughTheTunnel) {
    RegisterDBLogonClasses();
    // Nothing listens behind the tunnel (and there is no Oracle client here): the logon fails
    // once the tunnel is up, naming where the connection was sent.
    const int dbPort = FreePort();
    const std::string file = home.Write(
        "s.ldr",
        "[SourceDB]\r\nProtocol=TCP/IP Connect\r\nServer=127.0.0.1\r\nPort=" + std::to_string(dbPort) +
            "\r\nDatabase=ORCL\r\nUsername=scott\r\nUseSSH=1\r\n"
            "SSHHost=127.0.0.1\r\nSSHPort=" +
            std::to_string(Server.Port) + "\r\nSSHUserName=" + CurrentUser() + "\r\n");
    TDBLogon logon("Oracle");
    logon.GetSSH().Authentication = "PublicKey";
    logon.GetSSH().LocalPort = FreePort();
    const std::string message = MessageOf([&] { logon.LoginByIni(file, "SourceDB"); });
    const std::string routed =
        "Can not via ini login database 127.0.0.1:" + std::to_string(logon.GetSSH().LocalPort) + ":ORCL. ";
    EXPECT_EQ(message.rfind(routed, 0), 0u) << message;
    EXPECT_EQ(logon.GetConnection().Server,
              "127.0.0.1:" + std::to_string(logon.GetSSH().LocalPort) + ":ORCL");
    EXPECT_FALSE(logon.GetSSH().IsTunnelOpen());  // closed again with the failed logon
    EXPECT_FALSE(logon.IsConnected());
}
