/*
 * Moves SSH logon settings between memory, the registry, an ini section and a tunnel. Both stores
 * use the same value names and pass the password through TLogonOption, which converts between the
 * plain text and its stored form. AssignTo and CopyFrom exchange four fields with a tunnel and
 * touch no store.
 */
#include "database/USSHConnectionOption.h"

#include "database/ULogonOption.h"
#include "database/USSHConnection.h"
#include "foundation/UMyIniFile.h"
#include "platform/registry/URegistry.h"

namespace qm {

void TSSHConnectionOption::LoadFromRegistry(const TRegistry& reg) {
    SSHHost = reg.ReadString("SSHHost");
    SSHPort = reg.ReadInteger("SSHPort");
    SSHUserName = reg.ReadString("SSHUserName");
    SSHSavePassword = reg.ReadBool("SSHSavePassword");
    // ReadBool raises on a missing value, so the existence test comes first; without the flag the
    // password is read as not enciphered.
    SSHPasswordEncrypted = reg.ValueExists("SSHPasswordEncrypted") && reg.ReadBool("SSHPasswordEncrypted");
    SSHPassword = TLogonOption::ReadStoredPassword(SSHPasswordEncrypted, reg.ReadString("SSHPassword"));
}

void TSSHConnectionOption::SaveToRegistry(TRegistry& reg) const {
    reg.WriteString("SSHHost", SSHHost);
    reg.WriteInteger("SSHPort", SSHPort);
    reg.WriteString("SSHUserName", SSHUserName);
    reg.WriteBool("SSHSavePassword", SSHSavePassword);
    // Written as true whatever the field holds, because the password below is saved in the form
    // StoredPassword gives it.
    reg.WriteBool("SSHPasswordEncrypted", true);
    reg.WriteString("SSHPassword", TLogonOption::StoredPassword(SSHSavePassword, SSHPassword));
}

void TSSHConnectionOption::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
    SSHHost = ini.ReadString(section, "SSHHost", "");
    // Unlike the registry loader, this one falls back to defaults for missing entries.
    SSHPort = ini.ReadInteger(section, "SSHPort", 22);
    SSHUserName = ini.ReadString(section, "SSHUserName", "");
    SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
    SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
    SSHPassword =
        TLogonOption::ReadStoredPassword(SSHPasswordEncrypted, ini.ReadString(section, "SSHPassword", ""));
}

void TSSHConnectionOption::SaveToIni(TMyIniFile& ini, const std::string& section) const {
    ini.WriteString(section, "SSHHost", SSHHost);
    ini.WriteInteger(section, "SSHPort", SSHPort);
    ini.WriteString(section, "SSHUserName", SSHUserName);
    ini.WriteBool(section, "SSHSavePassword", SSHSavePassword);
    ini.WriteBool(section, "SSHPasswordEncrypted", true);
    ini.WriteString(section, "SSHPassword", TLogonOption::StoredPassword(SSHSavePassword, SSHPassword));
}

// Authentication, the local port and the destination stay as the tunnel has them.
void TSSHConnectionOption::AssignTo(TSSHConnection& tunnel) const {
    tunnel.Host = SSHHost;
    tunnel.Port = SSHPort;
    tunnel.UserName = SSHUserName;
    tunnel.Password = SSHPassword;
}

// The save and enciphered flags keep their values, as a tunnel has neither.
void TSSHConnectionOption::CopyFrom(const TSSHConnection& tunnel) {
    SSHHost = tunnel.Host;
    SSHPort = tunnel.Port;
    SSHUserName = tunnel.UserName;
    SSHPassword = tunnel.Password;
}

}  // namespace qm
