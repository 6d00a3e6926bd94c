#include "database/UOracleDBLogonOption.h"

#include <charconv>

#include "database/USSHConnection.h"
#include "foundation/Exception.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UUniConnection.h"
#include "platform/registry/URegistry.h"

namespace qm {

namespace {

const char* const kOciConnect = "OCI Connect";
const char* const kTcpConnect = "TCP/IP Connect";

struct TDirectText {
    std::string Host, Port, Name;
};

// host:port:name (the name may hold ":" of its own); false with fewer than two ":".
bool SplitDirectText(const std::string& text, TDirectText& parts) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    parts = {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    return true;
}

// The first name's trimmed value, else the second's.
std::string ParamValue(const TStringList& params, const char* first, const char* second, bool lowerFirst) {
    std::string value = UStringUtil::Trim(params.Values(first));
    if (!value.empty()) return lowerFirst ? UUtf8::AsciiLower(value) : value;
    return UStringUtil::Trim(params.Values(second));
}

}  // namespace

bool TOracleDBLogonOption::Validate() {
    if (Username.empty())
        ErrorMessage = "Please enter Username.";
    else if (Password.empty())
        ErrorMessage = "Please enter Password.";
    else if (Database.empty())
        ErrorMessage = "Please select or input Database";
    else
        return true;
    return false;
}

void TOracleDBLogonOption::LoadFromCmdParams(const TStringList& params) {
    Username = ParamValue(params, "oracle_username", "username", false);
    Password = ParamValue(params, "oracle_password", "password", false);
    Database = ParamValue(params, "oracle_database", "database", false);
    Mode = ParamValue(params, "oracle_mode", "mode", true);
    UseUnicode = ParamValue(params, "oracle_unicode", "unicode", true);
    if (UseUnicode.empty()) UseUnicode = "False";
    Protocol = kOciConnect;
}

std::string TOracleDBLogonOption::GetCmdParamsText() const {
    std::string text;
    const std::pair<const char*, std::string> params[] = {{"oracle_username", Username},
                                                          {"oracle_password", Password},
                                                          {"oracle_database", GetDatabaseText()},
                                                          {"oracle_mode", Mode},
                                                          {"oracle_unicode", UseUnicode}};
    for (const auto& [name, value] : params) text += std::string(" ") + name + "=\"" + value + "\"";
    return text;
}

std::string TOracleDBLogonOption::GetDatabaseText() const {
    return Protocol == kOciConnect ? Database : Server + ":" + Port + ":" + Database;
}

void TOracleDBLogonOption::ParseServerText(const std::string& text) {
    if (text.find(':') == std::string::npos) {
        Protocol = kOciConnect;
        Database = text;
        return;
    }
    TDirectText parts;
    if (!SplitDirectText(text, parts))
        throw Exception("Invalid server text \"" + text + "\": host:port:SID expected.");
    Protocol = kTcpConnect;
    Server = parts.Host;
    Port = parts.Port;
    Database = parts.Name;
}

void TOracleDBLogonOption::ReadConnection(const TUniConnection& connection) {
    Username = connection.Username;
    Password = connection.Password;
    ParseServerText(connection.Server);
    std::string mode = connection.SpecificOptions.Values("ConnectMode");
    if (mode.starts_with("cm")) mode.erase(0, 2);
    Mode = mode.empty() ? "normal" : UUtf8::AsciiLower(mode);
    UseUnicode = connection.SpecificOptions.Values("UseUnicode");
}

void TOracleDBLogonOption::WriteConnection(TUniConnection& connection) const {
    connection.Username = Username;
    connection.Password = Password;
    connection.Server = UStringUtil::CountOccurrences(":", Database) < 2 ? GetDatabaseText() : Database;
    TStringList& options = connection.SpecificOptions;
    options.SetValue("Direct", UStringUtil::CountOccurrences(":", connection.Server) > 1 ? "True" : "False");
    options.SetValue("UseUnicode", UseUnicode);
    options.SetValue("CharLength", UUtf8::AsciiLower(UseUnicode) == "true" ? "1" : "0");
    options.SetValue("ConnectMode", Mode.empty() ? "cmNormal" : "cm" + Mode);
}

void TOracleDBLogonOption::PrepareTunnel(const TUniConnection& connection, TSSHConnection& tunnel) const {
    TDirectText parts;
    int port = 0;
    const bool direct = SplitDirectText(connection.Server, parts);
    const std::string portText = UStringUtil::Trim(parts.Port);
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (!direct || ec != std::errc() || end != portText.data() + portText.size() || port <= 0 || port > 65535)
        throw Exception("Can not use SSH tunneling with the server \"" + connection.Server +
                        "\": host:port:SID expected.");
    tunnel.DestHost = UStringUtil::Trim(parts.Host);
    tunnel.DestPort = port;
}

void TOracleDBLogonOption::UseTunnel(TUniConnection& connection, const TSSHConnection& tunnel) const {
    TDirectText parts;
    SplitDirectText(connection.Server, parts);
    connection.Server = "127.0.0.1:" + std::to_string(tunnel.LocalPort) + ":" + parts.Name;
}

void TOracleDBLogonOption::ReadRegistry(TRegistry& reg) {
    TDBLogonOption::ReadRegistry(reg);
    Username = reg.ReadString("Username");
    Protocol = reg.ReadString("Protocol");
    Server = reg.ReadString("Server");
    Port = reg.ReadString("Port");
    Database = reg.ReadString("Database");
    Mode = reg.ReadString("Mode");
}

void TOracleDBLogonOption::WriteRegistry(TRegistry& reg) const {
    TDBLogonOption::WriteRegistry(reg);
    reg.WriteString("Username", Username);
    reg.WriteString("Protocol", Protocol);
    reg.WriteString("Server", Server);
    reg.WriteString("Port", Port);
    reg.WriteString("Database", Database);
    reg.WriteString("Mode", Mode);
}

void TOracleDBLogonOption::ReadIni(const TMyIniFile& ini, const std::string& section) {
    TDBLogonOption::ReadIni(ini, section);
    Username = ini.ReadString(section, "Username", "");
    Protocol = ini.ReadString(section, "Protocol", "");
    Server = ini.ReadString(section, "Server", "");
    Port = ini.ReadString(section, "Port", "1521");
    Database = ini.ReadString(section, "Database", "");
    Mode = ini.ReadString(section, "Mode", "");
}

void TOracleDBLogonOption::WriteIni(TMyIniFile& ini, const std::string& section) const {
    TDBLogonOption::WriteIni(ini, section);
    ini.WriteString(section, "Username", Username);
    ini.WriteString(section, "Protocol", Protocol);
    ini.WriteString(section, "Server", Server);
    ini.WriteString(section, "Port", Port);
    ini.WriteString(section, "Database", Database);
    ini.WriteString(section, "Mode", Mode);
}

}  // namespace qm
