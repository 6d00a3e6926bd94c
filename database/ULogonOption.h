#pragma once
#include <string>
#include <string_view>

#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

class TMyIniFile;
class TRegistry;

// The settings of one database logon. They live in three places: the current
// user's settings store (one key per server under the kind's list key, which
// is also the logon dialog's list of recent databases), a section of a
// session file, and the command-line parameters (read only). Passwords are
// plain in memory and enciphered wherever they are stored.
class TLogonOption : public TObject {
    QM_CLASS(TLogonOption)

    std::string Password;
    // Keep the password in the store and in session files.
    bool SavePassword = false;
    // Set by the loaders: the stored password text was enciphered.
    bool PasswordEncrypted = false;
    // Why the last Validate failed.
    std::string ErrorMessage;

    // "Software\Brennick\<kind>List".
    virtual std::string GetListKey() const = 0;
    // True when complete enough to log on; else false with ErrorMessage set.
    virtual bool Validate() = 0;
    virtual std::string GetDBTypeName() const = 0;
    // Sets the fields that the name=value list names (names without case).
    virtual void LoadFromCmdParams(const TStringList& params) = 0;
    // The command-line parameters of these settings, each as a blank, the
    // name, "=" and the value in double quotes; holds the plain password, so
    // it is shown masked and never logged.
    virtual std::string GetCmdParamsText() const = 0;
    virtual std::string Describe() const { return {}; }

    // The server's key (created when missing, so an unknown server loads empty
    // settings). A stored password that is no hexadecimal text raises
    // "Error: not a Hex String".
    void LoadFromRegistry(const std::string& server);
    void SaveToRegistry(const std::string& server) const;
    // Missing keys give their defaults.
    void LoadFromIni(const std::string& fileName, const std::string& section);
    // The file is made readable by its owner only (created 0600): it holds a password.
    void SaveToIni(const std::string& fileName, const std::string& section) const;

    // The value "Last" + role + "Server" of the list key.
    std::string GetLastServer(const std::string& role) const;
    void SetLastServer(const std::string& server, const std::string& role);
    // The list key + "\" + the encoded server name.
    std::string GetServerRegKey(const std::string& server) const;
    // "\" becomes "//" (a key name can not hold "\").
    static std::string EncodeServer(std::string_view server);
    // "//" and the older "_$slash$_" become "\".
    static std::string DecodeServer(std::string_view name);
    // The servers of the list key, decoded, in the store's order; "LastTime" is no server.
    void LoadRecentServers(TStringList& list) const;

    // The stored text as the password: deciphered when the flag says it was
    // enciphered and it is not empty.
    static std::string ReadStoredPassword(bool encrypted, const std::string& stored);
    // The stored form of a password that is kept: enciphered; empty otherwise.
    static std::string StoredPassword(bool keep, const std::string& password);
    // Raises "Can not store the <what>. " + the cipher's reason for a kept
    // password that the cipher can not hold.
    static void CheckStorable(bool keep, const std::string& password, const std::string& what);

protected:
    // Before anything is written: every password to be stored can be, so a
    // refused one leaves the store and the file as they were.
    virtual void CheckPasswords() const;
    // Each override reads or writes its base's values first, then its own.
    virtual void ReadRegistry(TRegistry& reg);
    virtual void WriteRegistry(TRegistry& reg) const;
    virtual void ReadIni(const TMyIniFile& ini, const std::string& section);
    virtual void WriteIni(TMyIniFile& ini, const std::string& section) const;
};

}  // namespace qm
