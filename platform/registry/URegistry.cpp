/*
 * Keeps a tree of keys with string and integer values in an INI text file that is parsed whole
 * into a vector and written back whole. Calls that touch the content pass a lambda to WithStore,
 * which runs it on the copy held by an open update, or else takes the lock, loads the file, runs
 * the lambda and saves if it reported a change. The lock has two layers, a process-wide mutex and
 * flock on a file beside the store. BeginUpdate and BeginRead hold them until EndUpdate, and the
 * mutex is not recursive.
 */
#include "platform/registry/URegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/UAtomicFile.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// One value of a key. Type tells which of Text and Number counts.
struct TRegValue {
    std::string Name;
    // ReadString relies on this default: for a missing value it gets TRegValue{}, which passes as
    // a string with empty text.
    TRegDataType Type = TRegDataType::rdString;
    std::string Text;
    std::int32_t Number = 0;
};

// One section of the file. Parents need no entry of their own: "A\B\C" may be stored without "A"
// or "A\B".
struct TRegKey {
    std::string Path;
    std::vector<TRegValue> Values;
};

using TStore = std::vector<TRegKey>;

// Folds ASCII letters only, so the result does not depend on the locale; all other bytes, such as
// those of UTF-8 sequences, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// True when `path` lies below `parent` (or is the root's child when parent is empty).
bool IsBelow(std::string_view path, std::string_view parent) {
    if (parent.empty()) return !path.empty();
    // The separator test keeps siblings apart: below "A\B" (length 3), "A\B\C" has its backslash
    // at index 3 and matches, while "A\BCD" has a C there and does not.
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           SameName(path.substr(0, parent.size()), parent);
}

// Also cuts a trailing \r, because Load splits at \n while Save ends its lines with \r\n. The
// result is a view into the argument's characters.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The pointer leads into the vector, so it holds only until a key is added or erased.
TRegKey* FindKey(TStore& store, std::string_view path) {
    for (TRegKey& k : store)
        if (SameName(k.Path, path)) return &k;
    return nullptr;
}

// A null result does not tell a missing key from a missing value.
TRegValue* FindValue(TStore& store, std::string_view path, std::string_view name) {
    TRegKey* key = FindKey(store, path);
    if (key == nullptr) return nullptr;
    for (TRegValue& v : key->Values)
        if (SameName(v.Name, name)) return &v;
    return nullptr;
}

// Keeps the order of keys and values. Lines starting with ';', lines without '=' and anything
// ahead of the first section are dropped, so the next Save does not write them back.
TStore Load(const std::string& file) {
    TStore store;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        // A store not yet written reads as empty. Other open errors must raise, or a write would
        // start from an empty store and replace the existing content.
        if (errno == ENOENT) return store;
        throw ERegistryException("Can not read the settings store " + file + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);

    TRegKey* key = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            std::string_view path = line.substr(1);
            // The last ']' closes the header, so a path may contain one itself: "[a]b]" names the
            // key "a]b".
            const std::size_t close = path.rfind(']');
            if (close != std::string_view::npos) path = path.substr(0, close);
            // A repeated section continues the earlier one. The vector grows only here, and key is
            // set anew at the same time, so it never points into moved storage.
            key = FindKey(store, path);
            if (key == nullptr) key = &store.emplace_back(TRegKey{std::string(path), {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        // An empty line has no '=', so front() is reached only when there is a first character.
        if (key == nullptr || eq == std::string_view::npos || line.front() == ';') continue;
        TRegValue value;
        value.Name = Trim(line.substr(0, eq));
        const std::string_view raw = Trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Only the outer pair is
        // removed and nothing is unescaped, matching Save, so quotes inside a text survive.
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
            value.Text = raw.substr(1, raw.size() - 2);
        } else if (raw.substr(0, 6) == "dword:") {
            value.Type = TRegDataType::rdInteger;
            // Parsed as unsigned and then converted, so that negative numbers survive:
            // dword:ffffffff gives -1. Text without hex digits gives 0.
            value.Number =
                static_cast<std::int32_t>(std::strtoul(std::string(raw.substr(6)).c_str(), nullptr, 16));
        } else {
            // Unquoted text is taken as a string; the next Save puts it in quotes.
            value.Text = raw;
        }
        bool seen = false;
        // Of names that differ only in case, the first one is kept.
        for (const TRegValue& v : key->Values) seen = seen || SameName(v.Name, value.Name);
        if (!seen) key->Values.push_back(std::move(value));
    }
    return store;
}

// Writes the form Load parses. Nothing is escaped, which is why OpenKey and Put refuse line
// breaks.
void Save(const std::string& file, const TStore& store) {
    std::string text;
    for (const TRegKey& key : store) {
        text += "[" + key.Path + "]\r\n";
        for (const TRegValue& v : key.Values) {
            text += v.Name + "=";
            if (v.Type == TRegDataType::rdInteger) {
                char hex[16];
                // Eight digits at all times: 10 becomes 0000000a and -1 becomes ffffffff.
                std::snprintf(hex, sizeof hex, "%08x", static_cast<std::uint32_t>(v.Number));
                text += std::string("dword:") + hex;
            } else {
                text += "\"" + v.Text + "\"";
            }
            text += "\r\n";
        }
    }
    // Written beside the store and renamed into place: a failure never leaves
    // half a store behind. A new store is made 0600: it holds enciphered passwords.
    try {
        TAtomicFile out(file, 0600);
        out.Write(text);
        out.Commit();
    } catch (const EAtomicFileError& e) {
        throw ERegistryException("Can not write the settings store " + file + ": " + std::strerror(e.Error()));
    }
}

// One mutex serves all stores and is taken for reading too, so within the process even two readers
// of different files wait for each other.
std::mutex& ProcessLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace


TRegistry::TRegistry(std::string storeFile) : storeFile_(std::move(storeFile)) {}

// An open update moves along with its lock, and the source is left without one.
TRegistry::TRegistry(TRegistry&&) noexcept = default;

std::string TRegistry::DefaultStoreFile() {
    std::string base;
    // A relative path is ignored, as it would make the store depend on the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : "";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Brennick/registry.ini";
}

namespace {

// The store's lock within the process and between processes: shared for reading, exclusive
// for writing (the folder is then created when missing).
class TStoreLock {
public:
    TStoreLock(const std::string& storeFile, bool write) : guard_(ProcessLock()) {
        const fs::path folder = fs::path(storeFile).parent_path();
        std::error_code ec;
        // The error code is not looked at: if the folder is missing, the open below fails and
        // raises.
        if (write && !folder.empty()) fs::create_directories(folder, ec);
        const std::string lockName = storeFile + ".lock";
        // The lock sits on a file of its own because Save renames a new file over the store; a
        // lock on the replaced file would not hold back those who open the new one. Reading
        // creates nothing.
        fd_ = ::open(lockName.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, write ? LOCK_EX : LOCK_SH);
        // guard_ is already constructed here, so the throw releases the mutex although the
        // destructor does not run.
        if (write && fd_ < 0)
            throw ERegistryException("Can not write the settings store " + storeFile + ": " +
                                     std::strerror(errno));
    }
    // Closing the descriptor gives up the file lock; guard_ then releases the mutex.
    ~TStoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

}  // namespace

// The state of an open update. Members are initialised in the order of declaration, so Lock must
// stay ahead of Store: the file has to be loaded under the lock.
struct TRegistry::TUpdate {
    TUpdate(const std::string& storeFile, bool write)
        : Lock(storeFile, write), Store(Load(storeFile)), ReadOnly(!write) {}
    TStoreLock Lock;
    TStore Store;
    bool ReadOnly;
    bool Changed = false;
};

TRegistry::~TRegistry() {
    // An exception leaving a destructor would end the program.
    try {
        EndUpdate();
    } catch (const std::exception&) {
        // Nothing to tell from a destructor.
    }
}

// Updates do not nest: a second call does nothing and the first EndUpdate closes the update. After
// BeginRead the update stays read-only.
void TRegistry::BeginUpdate() {
    if (!update_) update_ = std::make_unique<TUpdate>(storeFile_, true);
}

void TRegistry::BeginRead() {
    if (!update_) update_ = std::make_unique<TUpdate>(storeFile_, false);
}

void TRegistry::EndUpdate() {
    if (!update_) return;
    // update_ is emptied before saving, so if Save raises, the update is over and its changes are
    // dropped. The local pointer holds the lock until Save is done.
    const std::unique_ptr<TUpdate> update = std::move(update_);
    if (update->Changed) Save(storeFile_, update->Store);
}

// Other processes take the same lock file around their read and write.
template <class Work>
auto TRegistry::WithStore(bool write, Work work) const {
    // work sets this flag when it altered the store. It must return a value, so callers with
    // nothing to tell return 0, and that value must not point into the store, which may be gone on
    // return.
    bool changed = false;
    if (update_) {
        if (write && update_->ReadOnly)
            throw ERegistryException("The settings store " + storeFile_ + " is open for reading only");
        auto result = work(update_->Store, changed);
        // Joined with "or", so that a later call without changes does not cancel an earlier one.
        update_->Changed = update_->Changed || changed;
        return result;
    }
    // One lock spans load, work and save; otherwise a change written in between by another process
    // would be lost.
    const TStoreLock lock(storeFile_, write);
    TStore store = Load(storeFile_);
    auto result = work(store, changed);
    if (write && changed) Save(storeFile_, store);
    return result;
}

// With "A\B" open, "C" gives "A\B\C", "\C" gives "C", an empty key gives "A\B", and a single
// backslash gives the empty path, the root.
std::string TRegistry::Resolve(std::string_view key) const {
    const bool absolute = !key.empty() && key.front() == '\\';
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    if (absolute || current_.empty()) return std::string(key);
    if (key.empty()) return current_;
    return current_ + "\\" + std::string(key);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    const std::string path = Resolve(key);
    // A line break would split the section header in the file.
    if (path.find_first_of("\r\n") != std::string::npos) return false;
    // The path is already resolved; the leading backslash keeps KeyExists from resolving it
    // against the open key again.
    const bool found = KeyExists("\\" + path);
    if (!found && !canCreate) return false;
    if (!found) {
        WithStore(true, [&](TStore& store, bool& changed) {
            // Looked up again, since another process may have created the key after KeyExists gave
            // up its lock.
            if (FindKey(store, path) == nullptr) {
                store.push_back(TRegKey{path, {}});
                changed = true;
            }
            return 0;
        });
    }
    // Reached only on success, so after a failure the previously open key stays open.
    current_ = path;
    return true;
}

// A key exists also when only deeper ones are stored: "A\B\C" alone makes "A\B" exist.
bool TRegistry::KeyExists(std::string_view key) const {
    const std::string path = Resolve(key);
    return WithStore(false, [&](TStore& store, bool&) {
        for (const TRegKey& k : store)
            if (SameName(k.Path, path) || IsBelow(k.Path, path)) return true;
        return false;
    });
}

bool TRegistry::DeleteKey(std::string_view key) {
    const std::string path = Resolve(key);
    // The empty path would match every stored key, so the root is refused.
    if (path.empty()) return false;
    return WithStore(true, [&](TStore& store, bool& changed) {
        const auto before = store.size();
        std::erase_if(store,
                      [&](const TRegKey& k) { return SameName(k.Path, path) || IsBelow(k.Path, path); });
        changed = store.size() != before;
        return changed;
    });
}

// Names come from the stored paths: with "A" open, "A\B\C" and "A\B\D" yield "B" once.
std::vector<std::string> TRegistry::GetKeyNames() const {
    return WithStore(false, [&](TStore& store, bool&) {
        std::vector<std::string> names;
        for (const TRegKey& k : store) {
            if (!IsBelow(k.Path, current_)) continue;
            std::string_view rest =
                std::string_view(k.Path).substr(current_.empty() ? 0 : current_.size() + 1);
            // Without a further backslash, find returns npos and the whole rest is the name.
            rest = rest.substr(0, rest.find('\\'));
            bool seen = false;
            for (const std::string& n : names) seen = seen || SameName(n, rest);
            if (!seen) names.emplace_back(rest);
        }
        return names;
    });
}

std::vector<std::string> TRegistry::GetValueNames() const {
    return WithStore(false, [&](TStore& store, bool&) {
        std::vector<std::string> names;
        if (const TRegKey* key = FindKey(store, current_))
            for (const TRegValue& v : key->Values) names.push_back(v.Name);
        return names;
    });
}

bool TRegistry::ValueExists(std::string_view name) const {
    return GetDataType(name) != TRegDataType::rdUnknown;
}

// Load and the write methods never produce rdUnknown, so it can mark a missing value.
TRegDataType TRegistry::GetDataType(std::string_view name) const {
    return WithStore(false, [&](TStore& store, bool&) {
        const TRegValue* v = FindValue(store, current_, name);
        return v != nullptr ? v->Type : TRegDataType::rdUnknown;
    });
}

// A key that loses its last value stays in the store.
bool TRegistry::DeleteValue(std::string_view name) {
    return WithStore(true, [&](TStore& store, bool& changed) {
        if (TRegKey* key = FindKey(store, current_))
            changed =
                std::erase_if(key->Values, [&](const TRegValue& v) { return SameName(v.Name, name); }) > 0;
        return changed;
    });
}

std::string TRegistry::ReadString(std::string_view name) const {
    const TRegValue value = WithStore(false, [&](TStore& store, bool&) {
        const TRegValue* v = FindValue(store, current_, name);
        return v != nullptr ? *v : TRegValue{};
    });
    if (value.Type != TRegDataType::rdString)
        throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    return value.Text;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
    const TRegValue value = WithStore(false, [&](TStore& store, bool&) {
        const TRegValue* v = FindValue(store, current_, name);
        // Marked rdUnknown, so that a missing number raises and is not taken for a stored 0.
        return v != nullptr ? *v : TRegValue{std::string(), TRegDataType::rdUnknown, {}, 0};
    });
    if (value.Type == TRegDataType::rdUnknown)
        throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
    if (value.Type != TRegDataType::rdInteger)
        throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    return value.Number;
}

// Creates the key and the value when missing. Existing ones are matched without case and keep
// their stored spelling.
void TRegistry::Put(std::string_view name, TRegDataType type, std::string_view text, std::int32_t number) {
    if (name.find_first_of("=\r\n") != std::string_view::npos ||
        text.find_first_of("\r\n") != std::string_view::npos)
        throw ERegistryException("Can not store the value '" + std::string(name) + "'");
    WithStore(true, [&](TStore& store, bool& changed) {
        TRegKey* key = FindKey(store, current_);
        TRegValue* v = key != nullptr ? FindValue(store, current_, name) : nullptr;
        // Writing what is already there leaves the file alone.
        changed = v == nullptr || v->Type != type || v->Text != text || v->Number != number;
        // Growing the store would invalidate pointers into it, but v is null whenever key is.
        if (key == nullptr) key = &store.emplace_back(TRegKey{current_, {}});
        if (v == nullptr) v = &key->Values.emplace_back(TRegValue{std::string(name), type, {}, 0});
        v->Type = type;
        v->Text = text;
        v->Number = number;
        return 0;
    });
}

// The number is 0, as Load leaves it for strings; another value would make Put see a change after
// each load.
void TRegistry::WriteString(std::string_view name, std::string_view value) {
    Put(name, TRegDataType::rdString, value, 0);
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    Put(name, TRegDataType::rdInteger, {}, value);
}

}  // namespace qm
