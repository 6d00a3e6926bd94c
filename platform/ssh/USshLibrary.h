#pragma once
#include <libssh/libssh.h>

namespace qm {

// libssh's functions. The library is opened when the first tunnel is made, not with the
// program: the TLS and Kerberos libraries it brings would otherwise load with every run.
struct TSshLibrary {
    decltype(&::ssh_channel_close) ChannelClose;
    decltype(&::ssh_channel_free) ChannelFree;
    decltype(&::ssh_channel_is_closed) ChannelIsClosed;
    decltype(&::ssh_channel_new) ChannelNew;
    decltype(&::ssh_channel_open_forward) ChannelOpenForward;
    decltype(&::ssh_channel_read_nonblocking) ChannelReadNonblocking;
    decltype(&::ssh_channel_send_eof) ChannelSendEof;
    decltype(&::ssh_channel_window_size) ChannelWindowSize;
    decltype(&::ssh_channel_write) ChannelWrite;
    decltype(&::ssh_clean_pubkey_hash) CleanPubkeyHash;
    decltype(&::ssh_connect) Connect;
    decltype(&::ssh_disconnect) Disconnect;
    decltype(&::ssh_event_add_session) EventAddSession;
    decltype(&::ssh_event_dopoll) EventDopoll;
    decltype(&::ssh_event_free) EventFree;
    decltype(&::ssh_event_new) EventNew;
    decltype(&::ssh_event_remove_session) EventRemoveSession;
    decltype(&::ssh_free) Free;
    decltype(&::ssh_get_error) GetError;
    decltype(&::ssh_get_fd) GetFd;
    decltype(&::ssh_get_fingerprint_hash) GetFingerprintHash;
    decltype(&::ssh_get_publickey_hash) GetPublickeyHash;
    decltype(&::ssh_get_server_publickey) GetServerPublickey;
    decltype(&::ssh_get_status) GetStatus;
    decltype(&::ssh_is_connected) IsConnected;
    decltype(&::ssh_key_free) KeyFree;
    decltype(&::ssh_key_type) KeyType;
    decltype(&::ssh_key_type_to_char) KeyTypeToChar;
    decltype(&::ssh_new) New;
    decltype(&::ssh_options_get) OptionsGet;
    decltype(&::ssh_options_set) OptionsSet;
    decltype(&::ssh_pki_export_pubkey_base64) PkiExportPubkeyBase64;
    decltype(&::ssh_pki_import_privkey_file) PkiImportPrivkeyFile;
    decltype(&::ssh_session_is_known_server) SessionIsKnownServer;
    decltype(&::ssh_session_update_known_hosts) SessionUpdateKnownHosts;
    decltype(&::ssh_set_counters) SetCounters;
    decltype(&::ssh_string_free_char) StringFreeChar;
    decltype(&::ssh_userauth_password) UserauthPassword;
    decltype(&::ssh_userauth_publickey) UserauthPublickey;
    decltype(&::ssh_userauth_publickey_auto) UserauthPublickeyAuto;
};

// Opens libssh on the first call; raises ESshError when it cannot be loaded.
const TSshLibrary& Ssh();

}  // namespace qm
