/*
 * Moves logon settings between the registry, a session file and a live connection with its SSH
 * tunnel. The base class handles the common settings and this layer adds Unicode and SSH, while
 * ReadConnection and WriteConnection exchange the rest with the connection. StartTunnel belongs
 * after ApplyToConnection, since it starts from the port already set on the connection and then
 * redirects it.
 */
#include "database/UDBLogonOption.h"

#include <charconv>

#include "database/USSHConnection.h"
#include "foundation/UDBUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "services/dac/UUniConnection.h"
#include "platform/registry/URegistry.h"

namespace qm {

namespace {

// The kind named by a setting, in the spelling of class names ("sqlite" → "Sqlite"); "Oracle" when empty.
std::string KindOf(const std::string& text) {
    const std::string kind = UDBUtil::ProviderToDBKind(UStringUtil::Trim(text));
    if (kind.empty()) return "Oracle";
    // The comparison ignores case, so a known kind always gets its fixed spelling; an unknown one
    // is passed on as ProviderToDBKind gave it.
    for (const char* known : {"Oracle", "Access", "DB2", "MsSql", "Mysql", "Postgres", "Sqlite"})
        if (SameText(kind, known)) return known;
    return kind;
}

}  // namespace

TDBLogonOption::TDBLogonOption() : SSHOption(std::make_unique<TSSHConnectionOption>()) {}

std::string TDBLogonOption::GetListKey() const {
    std::string kind = GetDBType();
    // The list key has its own spelling of two kinds: "PostgreSQL" gives a key ending in
    // "PostgresList" and "SQL Server" one ending in "SqlServerList".
    if (kind == "PostgreSQL") kind = "Postgres";
    if (kind == "SQL Server") kind = "SqlServer";
    return "Software\\Brennick\\" + kind + "List";
}

std::string TDBLogonOption::Describe() const {
    return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromConnection(const TUniConnection& connection, const TSSHConnection& tunnel) {
    // Taken from the live tunnel, so settings read from a connection made without one have UseSSH
    // off.
    UseSSH = tunnel.IsTunnelOpen();
    SSHOption->CopyFrom(tunnel);
    ReadConnection(connection);
}

void TDBLogonOption::ApplyToConnection(TUniConnection& connection, TSSHConnection& tunnel) const {
    SSHOption->AssignTo(tunnel);
    WriteConnection(connection);
}

void TDBLogonOption::PrepareConnection(TUniConnection&) const {}

void TDBLogonOption::AfterLogon(TUniConnection&) const {}

std::string TDBLogonOption::GetServerKey(const TUniConnection& connection) const {
    return UDBUtil::GetConnectionText(connection.Username, connection.Server, connection.Port,
                                      connection.Database);
}

void TDBLogonOption::StartTunnel(TUniConnection& connection, TSSHConnection& tunnel) const {
    // PrepareTunnel must copy the real port to DestPort before UseTunnel overwrites it. With port
    // 1521 and local port 40001, the tunnel leads to 1521 and the connection ends at port 40001 of
    // the local machine.
    PrepareTunnel(connection, tunnel);
    tunnel.StartTunnel();
    UseTunnel(connection, tunnel);
}

void TDBLogonOption::PrepareTunnel(const TUniConnection& connection, TSSHConnection& tunnel) const {
    tunnel.DestHost.clear();
    tunnel.DestPort = connection.Port;
}

void TDBLogonOption::UseTunnel(TUniConnection& connection, const TSSHConnection& tunnel) const {
    connection.Server = "127.0.0.1";
    connection.Port = tunnel.LocalPort;
}

std::string TDBLogonOption::ReadDBType(const std::string& fileName, const std::string& section) {
    return KindOf(TMyIniFile(fileName).ReadString(section, "DBType", ""));
}

std::string TDBLogonOption::CmdParamsDBType(const TStringList& params) {
    return KindOf(params.Values("dbtype"));
}

bool TDBLogonOption::IsTrueText(const std::string& text) {
    const std::string t = UStringUtil::Trim(text);
    if (SameText(t, "True")) return true;
    long long number = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
    // The whole trimmed text must be one number other than zero: "-1" and " 1 " count as true,
    // while "0", "1x", an empty text and a number too large for long long do not.
    return ec == std::errc() && end == t.data() + t.size() && number != 0;
}

void TDBLogonOption::CheckPasswords() const {
    TLogonOption::CheckPasswords();
    if (UseSSH) CheckStorable(SSHOption->SSHSavePassword, SSHOption->SSHPassword, "SSH password");
}

void TDBLogonOption::ReadRegistry(TRegistry& reg) {
    TLogonOption::ReadRegistry(reg);
    // A missing value gives "0" where a stored false gives "False"; IsTrueText takes both as
    // false.
    UseUnicode = reg.ValueExists("UseUnicode") ? (reg.ReadBool("UseUnicode") ? "True" : "False") : "0";
    UseSSH = reg.ValueExists("UseSSH") && reg.ReadBool("UseSSH");
    if (UseSSH) SSHOption->LoadFromRegistry(reg);
}

void TDBLogonOption::WriteRegistry(TRegistry& reg) const {
    TLogonOption::WriteRegistry(reg);
    reg.WriteBool("UseUnicode", IsTrueText(UseUnicode));
    reg.WriteBool("UseSSH", UseSSH);
    if (UseSSH) SSHOption->SaveToRegistry(reg);
}

void TDBLogonOption::ReadIni(const TMyIniFile& ini, const std::string& section) {
    TLogonOption::ReadIni(ini, section);
    UseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
    UseSSH = ini.ReadBool(section, "UseSSH", false);
    // Without UseSSH the SSH settings are not read and SSHOption keeps what it held.
    if (UseSSH) SSHOption->LoadFromIni(ini, section);
}

void TDBLogonOption::WriteIni(TMyIniFile& ini, const std::string& section) const {
    TLogonOption::WriteIni(ini, section);
    ini.WriteBool(section, "UseUnicode", IsTrueText(UseUnicode));
    ini.WriteBool(section, "UseSSH", UseSSH);
    // ReadDBType reads this entry back to learn the kind of the section.
    ini.WriteString(section, "DBType", GetDBType());
    if (UseSSH) SSHOption->SaveToIni(ini, section);
}

}  // namespace qm
