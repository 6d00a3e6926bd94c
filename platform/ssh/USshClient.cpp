/*
 * Opens and closes an SSH session with libssh, called through Ssh(). Connect sets the options,
 * connects, checks the host key and only then authenticates, so no password goes to a server whose
 * key was refused. A failure in one of these steps ends in Fail, which frees the session and
 * raises ESshError. Disconnect can be called repeatedly, and it stops the port forwards before it
 * frees the session.
 */
#include "platform/ssh/USshClient.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include "platform/ssh/USshLibrary.h"
#include "platform/ssh/USshPortForward.h"

namespace qm {

namespace {

// Lets a unique_ptr own the key, so it is freed also when Fail throws past it.
struct KeyDeleter {
    void operator()(ssh_key key) const { Ssh().KeyFree(key); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyDeleter>;

std::string Endpoint(const std::string& host, int port) {
    return host + ":" + std::to_string(port);
}

// Stops at the first character outside the alphabet, and so at the padding. "TWE=" holds 19, 22
// and 4: after two characters 12 bits wait and "M" is written, after the third 10 bits wait and
// "a" follows; the last 2 bits are dropped.
std::string Base64Decode(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            break;
        // Bits already written move out at the top; unsigned arithmetic allows that, and the mask
        // below picks the current byte.
        value = (value << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

// Bits of the n-th length-prefixed field of a public key blob, read as a positive integer.
int FieldBits(const std::string& blob, int field) {
    std::size_t pos = 0;
    for (int i = 0;; ++i) {
        // 0 means unknown: the blob ended inside a length or a field.
        if (pos + 4 > blob.size()) return 0;
        // A big-endian length. The casts to an unsigned byte stop values from 0x80 up from being
        // sign-extended.
        const std::size_t len = std::size_t(std::uint8_t(blob[pos])) << 24 |
                                std::size_t(std::uint8_t(blob[pos + 1])) << 16 |
                                std::size_t(std::uint8_t(blob[pos + 2])) << 8 | std::uint8_t(blob[pos + 3]);
        pos += 4;
        if (pos + len > blob.size()) return 0;
        if (i == field) {
            // Leading zero bytes do not count. A number whose top bit is set carries one to stay
            // positive, so a 2048-bit modulus takes 257 bytes.
            std::size_t skip = 0;
            while (skip < len && blob[pos + skip] == 0) ++skip;
            if (skip == len) return 0;
            int bits = int(len - skip) * 8;
            // Takes off the unset bits above the highest set one: a single byte 0x05 is shifted
            // five times and gives 3. The loop ends because the first byte left is not zero.
            for (unsigned char top = std::uint8_t(blob[pos + skip]); !(top & 0x80); top <<= 1) --bits;
            return bits;
        }
        pos += len;
    }
}

// Curve keys have a size fixed by their type; RSA and DSA keys are measured from the exported
// blob. 0 stands for another type or a failed export.
int KeyBits(ssh_key key) {
    switch (Ssh().KeyType(key)) {
        case SSH_KEYTYPE_ED25519: return 256;
        case SSH_KEYTYPE_ECDSA_P256: return 256;
        case SSH_KEYTYPE_ECDSA_P384: return 384;
        case SSH_KEYTYPE_ECDSA_P521: return 521;
        case SSH_KEYTYPE_RSA:
        case SSH_KEYTYPE_DSS: break;
        default: return 0;
    }
    char* b64 = nullptr;
    if (Ssh().PkiExportPubkeyBase64(key, &b64) != SSH_OK) return 0;
    const std::string blob = Base64Decode(b64);
    Ssh().StringFreeChar(b64);
    // The blob is the type name, then for RSA the exponent and the modulus, for DSA p first.
    return FieldBits(blob, Ssh().KeyType(key) == SSH_KEYTYPE_RSA ? 2 : 1);
}

// Empty when no hash can be made. Hash and text are allocated by libssh and go back through its
// own functions, the text after it has been copied.
std::string Fingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    std::size_t length = 0;
    if (Ssh().GetPublickeyHash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "";
    char* text = Ssh().GetFingerprintHash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    Ssh().CleanPubkeyHash(&hash);
    std::string result = text ? text : "";
    Ssh().StringFreeChar(text);
    return result;
}

}  // namespace

TSshClient::TSshClient() = default;

TSshClient::~TSshClient() {
    Disconnect();
    // The forwards are not owned here and may outlive the client, so their back pointers are
    // cleared.
    for (TSshPortForward* f : Forwards) f->Client = nullptr;
}

std::string TSshClient::DefaultKnownHostsFile() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(geteuid())) {
        home = pw->pw_dir;
    }
    return home + "/.ssh/known_hosts";
}

std::string TSshClient::KnownHostsPath() const {
    return KnownHostsFile.empty() ? DefaultKnownHostsFile() : KnownHostsFile;
}

// Does not return. Callers put GetError into the message beforehand, as the session that holds the
// error text is freed here.
void TSshClient::Fail(const std::string& message) {
    Ssh().Disconnect(Session);
    Ssh().Free(Session);
    Session = nullptr;
    throw ESshError(message);
}

void TSshClient::Connect() {
    Disconnect();
    Session = Ssh().New();
    if (!Session) throw ESshError("Can not create an SSH session.");

    const std::string knownHosts = KnownHostsPath();
    // libssh reads options through untyped pointers and expects a long for the timeout and an
    // unsigned int for the port, hence these typed copies.
    const long timeout = Timeout;
    const unsigned port = unsigned(Port);
    const int noConfig = 0;
    // The settings given here are the whole story: no ssh_config files are read.
    Ssh().OptionsSet(Session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    Ssh().OptionsSet(Session, SSH_OPTIONS_HOST, HostName.c_str());
    Ssh().OptionsSet(Session, SSH_OPTIONS_PORT, &port);
    // When no name is set, libssh uses the local account's name.
    if (!UserName.empty()) Ssh().OptionsSet(Session, SSH_OPTIONS_USER, UserName.c_str());
    Ssh().OptionsSet(Session, SSH_OPTIONS_TIMEOUT, &timeout);
    Ssh().OptionsSet(Session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());

    if (Ssh().Connect(Session) != SSH_OK)
        Fail("Can not connect to SSH server " + Endpoint(HostName, Port) + ": " + Ssh().GetError(Session));
    CheckHostKey();
    Authenticate();
}

// Returns only if the key is already known, or was accepted by OnValidateHostKey and stored.
void TSshClient::CheckHostKey() {
    const std::string where = Endpoint(HostName, Port);
    ssh_key raw = nullptr;
    if (Ssh().GetServerPublickey(Session, &raw) != SSH_OK)
        Fail("Can not get the host key of SSH server " + where + ": " + Ssh().GetError(Session));
    const KeyPtr key(raw);
    THostKeyInfo info{HostName, Port, Ssh().KeyTypeToChar(Ssh().KeyType(key.get())), Fingerprint(key.get()),
                      KeyBits(key.get())};
    const std::string described = info.KeyType + " " + info.Fingerprint;
    const std::string knownHosts = KnownHostsPath();

    switch (Ssh().SessionIsKnownServer(Session)) {
        case SSH_KNOWN_HOSTS_OK: return;
        case SSH_KNOWN_HOSTS_CHANGED:
        // A key of another type is stored for this host. That is refused like a changed key,
        // without asking OnValidateHostKey.
        case SSH_KNOWN_HOSTS_OTHER:
            Fail("The host key of SSH server " + where + " has changed: the key received (" + described +
                 ") is not the one stored in " + knownHosts + ". The connection is refused.");
        case SSH_KNOWN_HOSTS_UNKNOWN:
        case SSH_KNOWN_HOSTS_NOT_FOUND: break;
        default: Fail("Can not check the host key of SSH server " + where + ": " + Ssh().GetError(Session));
    }

    // Without a handler, an unknown host is refused.
    if (!OnValidateHostKey || !OnValidateHostKey(info))
        Fail("The authenticity of server can not be verified. The host key of " + where + " (" + described +
             ", " + std::to_string(info.Bits) + " bits) is not in " + knownHosts +
             "; the connection is refused.");
    // The error code is left aside; the result of storing the key decides.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(knownHosts).parent_path(), ec);
    if (Ssh().SessionUpdateKnownHosts(Session) != SSH_OK)
        Fail("Can not store the host key of SSH server " + where + " in " + knownHosts + ": " +
             Ssh().GetError(Session));
}

// Password has two roles: the login password, or the passphrase of a private key. Without a key
// file, libssh tries the agent and the default identities.
void TSshClient::Authenticate() {
    int rc;
    if (Authentication == TSshAuthentication::Password) {
        // The null user name makes libssh take the one from the session's options.
        rc = Ssh().UserauthPassword(Session, nullptr, Password.c_str());
    } else if (!PrivateKeyFile.empty()) {
        ssh_key raw = nullptr;
        if (Ssh().PkiImportPrivkeyFile(PrivateKeyFile.c_str(), Password.empty() ? nullptr : Password.c_str(),
                                        nullptr, nullptr, &raw) != SSH_OK)
            Fail("Can not read the private key file " + PrivateKeyFile + ".");
        const KeyPtr key(raw);
        rc = Ssh().UserauthPublickey(Session, nullptr, key.get());
    } else {
        rc = Ssh().UserauthPublickeyAuto(Session, nullptr, Password.empty() ? nullptr : Password.c_str());
    }
    // Partial success, where the server wants a further method, counts as failure too.
    if (rc != SSH_AUTH_SUCCESS) {
        std::string who = UserName;
        // UserName may be empty, so the name in use is asked from libssh for the message.
        if (char* user = nullptr; Ssh().OptionsGet(Session, SSH_OPTIONS_USER, &user) == SSH_OK) {
            who = user;
            Ssh().StringFreeChar(user);
        }
        Fail("SSH authentication failed for user " + who + " at " + Endpoint(HostName, Port) + ": " +
             Ssh().GetError(Session));
    }
}

void TSshClient::Disconnect() {
    // Runs before the session test, so forwards are stopped even when no session is open.
    for (TSshPortForward* f : Forwards) f->Disconnect();
    if (!Session) return;
    Ssh().Disconnect(Session);
    Ssh().Free(Session);
    // Keeps a later Disconnect, such as the destructor's, from freeing the session twice.
    Session = nullptr;
}

}  // namespace qm
