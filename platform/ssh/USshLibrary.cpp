/*
 * Resolves libssh's functions at run time into one table of typed pointers, through which the SSH
 * code calls the library. The first call of Ssh() opens the library, binds each entry by its
 * exported name and keeps the filled table for the life of the process; later calls only hand out
 * a reference to it.
 */
#include "platform/ssh/USshLibrary.h"

#include "platform/file/UDynamicLibrary.h"
#include "platform/ssh/USshClient.h"

namespace qm {

namespace {

// The library the build's headers describe.
constexpr const char* kSshLibrary = "libssh.so.4";

}  // namespace

// C++ initialises a function-local static once even when several threads arrive together, so a
// forward's worker and the thread that started it can both call this without a lock.
const TSshLibrary& Ssh() {
    // A failure is raised again by the next call, which tries once more.
    static const TSshLibrary library = [] {
        // The bound pointers are used long after this local object is gone, so they depend on the
        // library staying mapped when it is destroyed.
        const TDynamicLibrary<ESshError> ssh(kSshLibrary, "SSH");
        // Value-initialised, so each pointer is null until its Bind. A member added to TSshLibrary
        // without a line here would stay null and crash at its first call.
        TSshLibrary library{};
        // The member's type comes from libssh's header, but the name is only a string, so the
        // compiler can not notice a mismatched pair: both must denote the same function.
        ssh.Bind(library.ChannelClose, "ssh_channel_close");
        ssh.Bind(library.ChannelFree, "ssh_channel_free");
        ssh.Bind(library.ChannelIsClosed, "ssh_channel_is_closed");
        ssh.Bind(library.ChannelNew, "ssh_channel_new");
        ssh.Bind(library.ChannelOpenForward, "ssh_channel_open_forward");
        ssh.Bind(library.ChannelReadNonblocking, "ssh_channel_read_nonblocking");
        ssh.Bind(library.ChannelSendEof, "ssh_channel_send_eof");
        ssh.Bind(library.ChannelWindowSize, "ssh_channel_window_size");
        ssh.Bind(library.ChannelWrite, "ssh_channel_write");
        ssh.Bind(library.CleanPubkeyHash, "ssh_clean_pubkey_hash");
        ssh.Bind(library.Connect, "ssh_connect");
        ssh.Bind(library.Disconnect, "ssh_disconnect");
        ssh.Bind(library.EventAddSession, "ssh_event_add_session");
        ssh.Bind(library.EventDopoll, "ssh_event_dopoll");
        ssh.Bind(library.EventFree, "ssh_event_free");
        ssh.Bind(library.EventNew, "ssh_event_new");
        ssh.Bind(library.EventRemoveSession, "ssh_event_remove_session");
        ssh.Bind(library.Free, "ssh_free");
        ssh.Bind(library.GetError, "ssh_get_error");
        ssh.Bind(library.GetFd, "ssh_get_fd");
        ssh.Bind(library.GetFingerprintHash, "ssh_get_fingerprint_hash");
        ssh.Bind(library.GetPublickeyHash, "ssh_get_publickey_hash");
        ssh.Bind(library.GetServerPublickey, "ssh_get_server_publickey");
        ssh.Bind(library.GetStatus, "ssh_get_status");
        ssh.Bind(library.IsConnected, "ssh_is_connected");
        ssh.Bind(library.KeyFree, "ssh_key_free");
        ssh.Bind(library.KeyType, "ssh_key_type");
        ssh.Bind(library.KeyTypeToChar, "ssh_key_type_to_char");
        ssh.Bind(library.New, "ssh_new");
        ssh.Bind(library.OptionsGet, "ssh_options_get");
        ssh.Bind(library.OptionsSet, "ssh_options_set");
        ssh.Bind(library.PkiExportPubkeyBase64, "ssh_pki_export_pubkey_base64");
        ssh.Bind(library.PkiImportPrivkeyFile, "ssh_pki_import_privkey_file");
        ssh.Bind(library.SessionIsKnownServer, "ssh_session_is_known_server");
        ssh.Bind(library.SessionUpdateKnownHosts, "ssh_session_update_known_hosts");
        ssh.Bind(library.SetCounters, "ssh_set_counters");
        ssh.Bind(library.StringFreeChar, "ssh_string_free_char");
        ssh.Bind(library.UserauthPassword, "ssh_userauth_password");
        ssh.Bind(library.UserauthPublickey, "ssh_userauth_publickey");
        ssh.Bind(library.UserauthPublickeyAuto, "ssh_userauth_publickey_auto");
        return library;
    }();
    return library;
}

}  // namespace qm
