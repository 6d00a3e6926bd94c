#include "foundation/URunHolder.h"

#include <filesystem>
#include <set>

#include "foundation/UFileUtil.h"

namespace qm {

namespace {

std::mutex& CurrentLock() {
    static std::mutex lock;
    return lock;
}

TRunHolder*& Innermost() {
    static TRunHolder* innermost = nullptr;
    return innermost;
}

// An absolute name without empty, "." or ".." parts, which normalising leaves as it is.
bool IsPlainAbsolute(std::string_view name) {
    if (name.size() < 2 || name.front() != '/') return false;
    for (std::size_t start = 1; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string KeyOf(const std::string& fileName) {
    // Every read of a run's session asks: most names need neither the working folder nor parsing.
    if (IsPlainAbsolute(fileName)) return fileName;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(fileName, ec);
    return ec ? fileName : absolute.lexically_normal().string();
}

}  // namespace

TRunHolder::TRunHolder(TCurrent current) : current_(current == TCurrent::Yes) {
    if (!current_) return;
    const std::lock_guard guard(CurrentLock());
    previous_ = Innermost();
    Innermost() = this;
}

TRunHolder::~TRunHolder() {
    if (!current_) return;
    const std::lock_guard guard(CurrentLock());
    // Holders may end out of the order they were made in: unlink this one where it stands.
    TRunHolder** link = &Innermost();
    while (*link && *link != this) link = &(*link)->previous_;
    if (*link) *link = previous_;
}

TRunHolder* TRunHolder::Current() {
    const std::lock_guard guard(CurrentLock());
    return Innermost();
}

std::unique_ptr<TRunHolder> TRunHolder::UnlessCurrent() {
    return Current() ? nullptr : std::make_unique<TRunHolder>();
}

std::shared_ptr<void> TRunHolder::FindAny(std::type_index type, const std::string& fileName) const {
    const std::string key = KeyOf(fileName);
    const std::lock_guard guard(lock_);
    const auto found = held_.find({type, key});
    return found == held_.end() ? nullptr : found->second;
}

void TRunHolder::KeepAny(std::type_index type, const std::string& fileName, std::shared_ptr<void> value) {
    const std::string key = KeyOf(fileName);
    const std::lock_guard guard(lock_);
    if (value)
        held_[{type, key}] = std::move(value);
    else
        held_.erase({type, key});
}

void TRunHolder::Drop(const std::string& fileName) {
    const std::string key = KeyOf(fileName);
    const std::lock_guard guard(lock_);
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->first.second == key)
            it = held_.erase(it);
        else
            ++it;
    }
}

void TRunHolder::NoteStamp(const std::string& fileName) {
    const std::string key = KeyOf(fileName);
    std::string stamp = UFileUtil::SettledFileStamp(fileName);
    const std::lock_guard guard(lock_);
    stamps_[key] = std::move(stamp);
}

std::string TRunHolder::NotedStamp(const std::string& fileName) const {
    const std::string key = KeyOf(fileName);
    const std::lock_guard guard(lock_);
    const auto found = stamps_.find(key);
    return found == stamps_.end() ? std::string() : found->second;
}

void TRunHolder::DropChanged() {
    std::set<std::string> files;
    std::map<std::string, std::string> stamps;
    {
        const std::lock_guard guard(lock_);
        for (const auto& [key, value] : held_) files.insert(key.second);
        stamps = stamps_;
    }
    // The files are looked at without the lock: a reader on another thread may ask meanwhile.
    for (const std::string& file : files) {
        const auto noted = stamps.find(file);
        if (noted == stamps.end() || noted->second.empty() || noted->second != UFileUtil::SettledFileStamp(file)) {
            Drop(file);
            const std::lock_guard guard(lock_);
            stamps_.erase(file);
        }
    }
}

std::size_t TRunHolder::Count() const {
    const std::lock_guard guard(lock_);
    return held_.size();
}

}  // namespace qm
