#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Failures of the settings store: a value of the wrong type, a value that is
// missing where a number is read, a store that cannot be written. A standard
// error, as this layer stands below the program's own code.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger };

// The current user's settings tree, keys such as "Software\Brennick\Quillmoor"
// holding named string and integer values, kept in an INI-format file:
// one section per key, named by its path; string values written in double
// quotes, integers as dword:XXXXXXXX. Key and value names compare without
// case. Every call reads the file as it is on disk and writes it back at once
// (under a lock file, through a temporary file, mode 0600), so several
// objects, threads and processes share one store; between BeginUpdate and
// EndUpdate the changes are kept and written once.
class TRegistry {
public:
    explicit TRegistry(std::string storeFile = DefaultStoreFile());
    // Saves what an unfinished update changed; a failure is lost here, so
    // callers that must know end the update themselves.
    ~TRegistry();
    TRegistry(TRegistry&&) noexcept;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Reads the store once and holds its lock until EndUpdate: the calls in
    // between see and change that copy, and EndUpdate writes it once when
    // anything changed. No other TRegistry object may be used meanwhile.
    void BeginUpdate();
    // Reads the store once under a shared lock, held until EndUpdate: the reads in between see
    // that copy, and a write raises.
    void BeginRead();
    // Raises when the store cannot be written.
    void EndUpdate();

    // $XDG_CONFIG_HOME/Brennick/registry.ini (XDG_CONFIG_HOME defaults to ~/.config).
    static std::string DefaultStoreFile();
    const std::string& StoreFile() const { return storeFile_; }

    // A key path is relative to the open key unless it starts with "\" or no
    // key is open. OpenKey with canCreate creates a missing key.
    bool OpenKey(std::string_view key, bool canCreate);
    bool OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }
    void CloseKey() { current_.clear(); }
    const std::string& CurrentPath() const { return current_; }
    bool KeyExists(std::string_view key) const;
    // Removes the key with all keys below it.
    bool DeleteKey(std::string_view key);
    // Names of the keys right below the open key, in the store's order.
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    bool ValueExists(std::string_view name) const;
    TRegDataType GetDataType(std::string_view name) const;
    bool DeleteValue(std::string_view name);
    // Empty for a missing value; raises for an integer value.
    std::string ReadString(std::string_view name) const;
    // Raises for a missing value or a string value.
    std::int32_t ReadInteger(std::string_view name) const;
    bool ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }
    // Raise when the store cannot be written, and for line breaks in names
    // and texts and "=" in names, which the file cannot hold.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    void WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

private:
    std::string Resolve(std::string_view key) const;
    // Runs `work` on the store's content under the lock; with `write`, saves
    // what it changed.
    template <class Work>
    auto WithStore(bool write, Work work) const;
    void Put(std::string_view name, TRegDataType type, std::string_view text, std::int32_t number);

    struct TUpdate;

    std::string storeFile_;
    std::string current_;
    std::unique_ptr<TUpdate> update_;
};

}  // namespace qm
