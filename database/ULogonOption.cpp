/*
 * Moves logon settings between memory and either the registry or a section of an ini file,
 * enciphering the password on the way out and deciphering it on the way in. The public load and
 * save methods open the store and then call the virtual read and write methods, which descendants
 * extend. Both saves run CheckPasswords before they touch the store. Recent servers are the
 * subkeys of the list key, so the encoding of server names is part of the stored format.
 */
#include "database/ULogonOption.h"

#include <filesystem>

#include "database/UCryptUtil.h"
#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UMyIniFile.h"
#include "platform/registry/URegistry.h"

namespace qm {

namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return StrUtilsEx::FastStringReplace(text, from, to, StrUtilsEx::rfReplaceAll);
}

// The role "Source" gives the value name "LastSourceServer".
std::string LastServerValue(const std::string& role) {
    return "Last" + role + "Server";
}

void OpenOrCreate(TRegistry& reg, const std::string& key) {
    // The true argument creates a missing key. Reading methods go through here as well, so on
    // first use they find an empty key instead of raising.
    if (!reg.OpenKey("\\" + key, true)) throw ERegistryException("Can not open the settings key " + key);
}

}  // namespace

// Text stored without the flag is taken as the plain password. Empty text skips the cipher,
// because WriteRegistry and WriteIni set the flag even when no password is kept.
std::string TLogonOption::ReadStoredPassword(bool encrypted, const std::string& stored) {
    return encrypted && !stored.empty() ? UCryptUtil::DecryptPassword(stored) : stored;
}

// A password that is not kept becomes empty text, and writing that overwrites one stored earlier.
std::string TLogonOption::StoredPassword(bool keep, const std::string& password) {
    return keep && !password.empty() ? UCryptUtil::EncryptPassword(password) : std::string();
}

void TLogonOption::CheckStorable(bool keep, const std::string& password, const std::string& what) {
    try {
        // The result is thrown away; the call only serves to make the cipher raise now. A password
        // that is empty or not kept skips the cipher and passes.
        StoredPassword(keep, password);
    } catch (const Exception& e) {
        throw Exception("Can not store the " + what + ". " + e.Message());
    }
}

void TLogonOption::CheckPasswords() const {
    CheckStorable(SavePassword, Password, "password");
}

void TLogonOption::LoadFromRegistry(const std::string& server) {
    TRegistry reg;
    OpenOrCreate(reg, GetServerRegKey(server));
    ReadRegistry(reg);
}

void TLogonOption::SaveToRegistry(const std::string& server) const {
    // Comes before OpenOrCreate, so a refused password does not even create the server's key.
    CheckPasswords();
    TRegistry reg;
    OpenOrCreate(reg, GetServerRegKey(server));
    WriteRegistry(reg);
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    ReadIni(TMyIniFile(fileName), section);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) const {
    CheckPasswords();
    // The rewrite keeps an existing file's mode: close it to others before a password goes in.
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fileName, ec)) {
        // Only the group and other bits are removed and the owner's stay: mode 0644 becomes 0600.
        fs::permissions(fileName, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
        // Stops before anything is written, so no password goes into a file whose mode could not
        // be changed.
        if (ec) throw EInOutError("Cannot change the mode of file \"" + fileName + "\". " + ec.message());
    }
    TMyIniFile ini(fileName);
    // Covers a file that does not exist yet, which the branch above skips.
    ini.NewFileMode = 0600;
    WriteIni(ini, section);
}

void TLogonOption::ReadRegistry(TRegistry& reg) {
    // A missing value counts as false. The registry name has a blank, "Save Password", while the
    // ini key is "SavePassword"; changing either would lose settings already stored.
    SavePassword = reg.ValueExists("Save Password") && reg.ReadBool("Save Password");
    PasswordEncrypted = reg.ValueExists("PasswordEncrypted") && reg.ReadBool("PasswordEncrypted");
    // Needs PasswordEncrypted from the line above to know how to read the text.
    Password = ReadStoredPassword(PasswordEncrypted, reg.ReadString("Password"));
}

void TLogonOption::WriteRegistry(TRegistry& reg) const {
    reg.WriteBool("Save Password", SavePassword);
    reg.WriteBool("PasswordEncrypted", true);
    reg.WriteString("Password", StoredPassword(SavePassword, Password));
}

void TLogonOption::ReadIni(const TMyIniFile& ini, const std::string& section) {
    SavePassword = ini.ReadBool(section, "SavePassword", false);
    PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
    Password = ReadStoredPassword(PasswordEncrypted, ini.ReadString(section, "Password", ""));
}

void TLogonOption::WriteIni(TMyIniFile& ini, const std::string& section) const {
    ini.WriteBool(section, "SavePassword", SavePassword);
    ini.WriteBool(section, "PasswordEncrypted", true);
    // Only a password the user asked to keep goes into the session file.
    ini.WriteString(section, "Password", StoredPassword(SavePassword, Password));
}

std::string TLogonOption::GetLastServer(const std::string& role) const {
    TRegistry reg;
    OpenOrCreate(reg, GetListKey());
    return reg.ReadString(LastServerValue(role));
}

void TLogonOption::SetLastServer(const std::string& server, const std::string& role) {
    TRegistry reg;
    OpenOrCreate(reg, GetListKey());
    reg.WriteString(LastServerValue(role), server);
}

std::string TLogonOption::GetServerRegKey(const std::string& server) const {
    return GetListKey() + "\\" + EncodeServer(server);
}

std::string TLogonOption::EncodeServer(std::string_view server) {
    // The server "host\inst" becomes the key "host//inst"; a backslash left in would split it into
    // two nested keys.
    return ReplaceAll(server, "\\", "//");
}

std::string TLogonOption::DecodeServer(std::string_view name) {
    // Both spellings are read back: "pc//inst" and "pc_$slash$_inst" give "pc\inst". EncodeServer
    // writes only the first.
    return ReplaceAll(ReplaceAll(name, "//", "\\"), "_$slash$_", "\\");
}

void TLogonOption::LoadRecentServers(TStringList& list) const {
    // Cleared before the key is opened, so the list is empty if opening raises.
    list.Clear();
    TRegistry reg;
    OpenOrCreate(reg, GetListKey());
    bool lastTimeSeen = false;
    for (const std::string& name : reg.GetKeyNames()) {
        // Only the first key with this name, in any case, is skipped; the flag then spares the
        // other names the comparison.
        if (!lastTimeSeen && SameText(name, "LastTime")) {
            lastTimeSeen = true;
            continue;
        }
        list.Add(DecodeServer(name));
    }
}

}  // namespace qm
