/*
 * Runs TSshClient and TSshPortForward against a real sshd that each test starts on the loopback
 * address. Bytes go from a plain socket to the tunnel's SourcePort, through the client's SSH
 * session to sshd, and on to the destination; the echo returns the same way. The client must be
 * connected before the tunnel can be. Where the machine can not run such a server, the tests are
 * skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SshTestServer.h"
#include "platform/ssh/USshClient.h"
#include "platform/ssh/USshPortForward.h"

using namespace qm;
using namespace sshtest;

namespace {

// Gives the text of an ESshError, or a fixed marker when nothing was thrown. Other exception types
// pass through and fail the test.
std::string MessageOf(auto&& call) {
    try {
        call();
    } catch (const ESshError& e) {
        return e.what();
    }
    return "(no exception)";
}

class SshTunnelTest : public testing::Test {
protected:
    // The skip only returns from this function, so it has to stay the last step of SetUp; gtest
    // then leaves out the test body.
    void StartServer(const std::string& hostKeyType = "ed25519") {
        const std::string why = Server.Start(hostKeyType);
        if (!why.empty()) GTEST_SKIP() << "This machine can not run a test sshd: " << why;
    }
    void SetUp() override { StartServer(); }
    // Runs before the Server member is destroyed, while the log in its temporary folder can still
    // be read.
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
        // The server does not create the folder of this file, hence create_directories. When
        // false, nothing is written, and an unknown key has to go through OnValidateHostKey.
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
    // The fixed seed gives the same 3 MiB on each run, and random bytes make lost or reordered
    // pieces visible.
    std::mt19937 random(7);
    for (char& c : big) c = char(random());
    const int a = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(a, 0);
    // Sending needs its own thread: the echo comes back meanwhile, and with nobody reading it the
    // buffers could fill and stall both directions.
    std::thread writer([&] {
        SendAll(a, big);
        // Closes the sending half only. The end of input travels to the echo server, which then
        // ends its own side, and that lets Receive(a) finish.
        shutdown(a, SHUT_WR);
    });
    const int b = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(SendAll(b, "ping"));
    // The count is needed because b has not ended its input, so waiting for a close would run into
    // the socket timeout.
    EXPECT_EQ(Receive(b, 4), "ping");
    close(b);
    const std::string back = Receive(a);  // ends when the end of input has come round
    writer.join();
    close(a);
    EXPECT_EQ(back.size(), big.size());
    // A plain comparison keeps megabytes of binary data out of the failure message.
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
    // No connection is sent through this tunnel, so nothing has to listen at the destination.
    tunnel.DestPort = 9;

    HeldPorts held;
    // With base 20000 this holds 20000 to 20020. Once the last is released, 20000 to 20019 are
    // busy, and Connect must give up there although 20020 is free.
    const int base = held.HoldRange(21);
    ASSERT_NE(base, 0) << "no 21 free consecutive ports";
    close(held.Fds[20]);  // the port just past the range stays free: it must not be taken
    // Forgets the closed descriptor, so that Release can not close the number again after it has
    // been reused.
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
    // The first port is free again, yet the tunnel starts from the SourcePort that the previous
    // Connect stored.
    ASSERT_NO_THROW(tunnel.Connect());
    EXPECT_EQ(tunnel.SourcePort, base + 1);
}

TEST_F(SshTunnelTest, ChecksTheHostKey) {
    TSshClient probe;
    Configure(probe, false);
    std::vector<THostKeyInfo> asked;
    // Builds a validator that records the question and gives a fixed answer. accept is copied
    // because the parameter is gone once the validator runs; asked is shared by reference to count
    // over all cases.
    const auto answer = [&](bool accept) {
        return [&asked, accept](const THostKeyInfo& info) {
            asked.push_back(info);
            return accept;
        };
    };
    // The order of the cases matters, as they share one server and one known-hosts file: "now
    // known" passes without a validator only because the case before it stored the key. askedAfter
    // is a running total, not a count per case.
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
            // Opening the stream truncates the file, so the accepted key is replaced. The
            // validator would say yes, but the total stays at 2: a changed key is refused without
            // asking.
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
        // Refusing is enough here, since the description arrives before the decision; Connect then
        // has to throw.
        return false;
    };
    EXPECT_THROW(client.Connect(), ESshError);
    EXPECT_EQ(seen.KeyType, "ssh-rsa");
    EXPECT_EQ(seen.Bits, 2048);
    EXPECT_EQ(seen.Fingerprint, Server.FingerprintOf(Server.HostPublicKey()));
}

TEST_F(SshTunnelTest, RefusedLogons) {
    const std::string stranger = (Server.Dir.Path / "stranger_key").string();
    ASSERT_EQ(RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", stranger}), 0);
    // An empty keyFile or a zero port leaves the value set by Configure in place.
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
        // The host key is known in each case, so the failure comes from the step under test and
        // not from the host key check.
        Configure(client);
        client.Authentication = c.authentication;
        client.Password = c.password;
        if (!c.keyFile.empty()) client.PrivateKeyFile = c.keyFile;
        if (c.port) client.Port = c.port;
        const std::string message = MessageOf([&] { client.Connect(); });
        // rfind from position 0 tests for a prefix, because the message goes on with details such
        // as the user, path or port.
        EXPECT_EQ(message.rfind(c.error, 0), 0u) << c.name << ": " << message;
        EXPECT_FALSE(client.Connected()) << c.name;
    }
}

TEST_F(SshTunnelTest, UnreachableDestination) {
    TSshClient client;
    Configure(client);
    TSshPortForward tunnel(client);
    // Checked before the client connects; a tunnel may be built on a closed client but not
    // started.
    EXPECT_EQ(MessageOf([&] { tunnel.Connect(); }),
              "Can not use SSH tunneling: the SSH connection is not open.");
    ASSERT_NO_THROW(client.Connect());
    // Port 0 lets the system choose, and Connect puts the real port into SourcePort for the
    // ConnectTo below.
    tunnel.SourcePort = 0;
    tunnel.DestHost = "127.0.0.1";
    tunnel.DestPort = FreePort();
    ASSERT_NO_THROW(tunnel.Connect());
    // This succeeds although the destination is dead, because the tunnel itself accepts the
    // connection. The failure shows only as a close and in LastError.
    const int fd = ConnectTo(tunnel.SourcePort);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Receive(fd), "");  // closed at once
    close(fd);
    EXPECT_EQ(tunnel.LastError().rfind(
                  "Can not open the SSH tunnel to 127.0.0.1:" + std::to_string(tunnel.DestPort), 0),
              0u)
        << tunnel.LastError();
    // One failed connection must not take the tunnel down for later ones.
    EXPECT_TRUE(tunnel.Connected());
}
