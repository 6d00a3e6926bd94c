#include "platform/ssh/USshLibrary.h"

#include <dlfcn.h>
#include <string>

#include "platform/ssh/USshClient.h"

namespace qm {

namespace {

// The library the build's headers describe.
constexpr const char* kSshLibrary = "libssh.so.4";

template <class TFunction>
void Bind(void* handle, TFunction& function, const char* name) {
    function = reinterpret_cast<TFunction>(::dlsym(handle, name));
    if (!function) throw ESshError(std::string("The SSH library has no ") + name);
}

}  // namespace

const TSshLibrary& Ssh() {
    // A failure is raised again by the next call, which tries once more.
    static const TSshLibrary library = [] {
        void* handle = ::dlopen(kSshLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw ESshError(std::string("Cannot load the SSH library: ") + ::dlerror());
        TSshLibrary library{};
        Bind(handle, library.ChannelClose, "ssh_channel_close");
        Bind(handle, library.ChannelFree, "ssh_channel_free");
        Bind(handle, library.ChannelIsClosed, "ssh_channel_is_closed");
        Bind(handle, library.ChannelNew, "ssh_channel_new");
        Bind(handle, library.ChannelOpenForward, "ssh_channel_open_forward");
        Bind(handle, library.ChannelReadNonblocking, "ssh_channel_read_nonblocking");
        Bind(handle, library.ChannelSendEof, "ssh_channel_send_eof");
        Bind(handle, library.ChannelWindowSize, "ssh_channel_window_size");
        Bind(handle, library.ChannelWrite, "ssh_channel_write");
        Bind(handle, library.CleanPubkeyHash, "ssh_clean_pubkey_hash");
        Bind(handle, library.Connect, "ssh_connect");
        Bind(handle, library.Disconnect, "ssh_disconnect");
        Bind(handle, library.EventAddSession, "ssh_event_add_session");
        Bind(handle, library.EventDopoll, "ssh_event_dopoll");
        Bind(handle, library.EventFree, "ssh_event_free");
        Bind(handle, library.EventNew, "ssh_event_new");
        Bind(handle, library.EventRemoveSession, "ssh_event_remove_session");
        Bind(handle, library.Free, "ssh_free");
        Bind(handle, library.GetError, "ssh_get_error");
        Bind(handle, library.GetFd, "ssh_get_fd");
        Bind(handle, library.GetFingerprintHash, "ssh_get_fingerprint_hash");
        Bind(handle, library.GetPublickeyHash, "ssh_get_publickey_hash");
        Bind(handle, library.GetServerPublickey, "ssh_get_server_publickey");
        Bind(handle, library.GetStatus, "ssh_get_status");
        Bind(handle, library.IsConnected, "ssh_is_connected");
        Bind(handle, library.KeyFree, "ssh_key_free");
        Bind(handle, library.KeyType, "ssh_key_type");
        Bind(handle, library.KeyTypeToChar, "ssh_key_type_to_char");
        Bind(handle, library.New, "ssh_new");
        Bind(handle, library.OptionsGet, "ssh_options_get");
        Bind(handle, library.OptionsSet, "ssh_options_set");
        Bind(handle, library.PkiExportPubkeyBase64, "ssh_pki_export_pubkey_base64");
        Bind(handle, library.PkiImportPrivkeyFile, "ssh_pki_import_privkey_file");
        Bind(handle, library.SessionIsKnownServer, "ssh_session_is_known_server");
        Bind(handle, library.SessionUpdateKnownHosts, "ssh_session_update_known_hosts");
        Bind(handle, library.SetCounters, "ssh_set_counters");
        Bind(handle, library.StringFreeChar, "ssh_string_free_char");
        Bind(handle, library.UserauthPassword, "ssh_userauth_password");
        Bind(handle, library.UserauthPublickey, "ssh_userauth_publickey");
        Bind(handle, library.UserauthPublickeyAuto, "ssh_userauth_publickey_auto");
        return library;
    }();
    return library;
}

}  // namespace qm
