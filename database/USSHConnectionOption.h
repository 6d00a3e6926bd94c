#pragma once
#include <string>

namespace qm {

class TMyIniFile;
class TRegistry;
class TSSHConnection;

// The SSH part of a logon's settings. The password is plain in memory and
// enciphered where it is stored, only when SSHSavePassword asks for it.
class TSSHConnectionOption {
public:
    std::string SSHHost;
    int SSHPort = 22;
    std::string SSHUserName;
    bool SSHSavePassword = false;
    std::string SSHPassword;
    // Set by the loaders: the stored password text was enciphered.
    bool SSHPasswordEncrypted = false;

    // "SSHPort" and "SSHSavePassword" have no default here: a missing one raises the store's error.
    void LoadFromRegistry(const TRegistry& reg);
    void SaveToRegistry(TRegistry& reg) const;
    void LoadFromIni(const TMyIniFile& ini, const std::string& section);
    void SaveToIni(TMyIniFile& ini, const std::string& section) const;

    // Host, port, user and password into the tunnel, and back.
    void AssignTo(TSSHConnection& tunnel) const;
    void CopyFrom(const TSSHConnection& tunnel);
};

}  // namespace qm
