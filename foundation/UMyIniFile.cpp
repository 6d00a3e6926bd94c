#include "foundation/UMyIniFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"

namespace qm {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<std::vector<std::int64_t>> Stamp(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return std::nullopt;
    return std::vector<std::int64_t>{st.st_size, static_cast<std::int64_t>(st.st_dev),
                                     static_cast<std::int64_t>(st.st_ino), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::int64_t NowNanoseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// True when a stamp taken at `readStart` tells the file's content apart from any later one: the
// file was last changed more than a timestamp tick before. A file changed in the same tick as it
// was read could be rewritten in place at the same size and time, so a stamp of it proves
// nothing. One second covers the coarse clocks of file systems; stamps without nanoseconds (file
// systems that keep whole seconds, or two) get two.
bool Settled(const std::vector<std::int64_t>& stamp, std::int64_t readStart) {
    const std::int64_t changed = stamp[3] * 1'000'000'000 + stamp[4];
    const std::int64_t tick = stamp[4] == 0 ? 2'000'000'000 : 1'000'000'000;
    return readStart - changed > tick;
}

// The last few files read, shared by every object of the process, so that the option models of
// one session, each with an object of its own, read the file once. An entry is kept only for a
// settled stamp (device, inode, size and time), and serves under whatever name the file is
// reached while it keeps that stamp.
template <class TLines>
class TRecentFiles {
public:
    bool Find(const std::vector<std::int64_t>& stamp, TLines& lines) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const TEntry& e : entries_)
            if (e.Stamp == stamp) {
                lines = e.Lines;
                return true;
            }
        return false;
    }
    void Keep(const std::string& fileName, const std::vector<std::int64_t>& stamp, const TLines& lines) {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.remove_if([&](const TEntry& e) { return e.FileName == fileName || e.Stamp == stamp; });
        entries_.push_front(TEntry{fileName, stamp, lines});
        if (entries_.size() > kEntries) entries_.pop_back();
    }

private:
    static constexpr std::size_t kEntries = 4;
    struct TEntry {
        std::string FileName;
        std::vector<std::int64_t> Stamp;
        TLines Lines;
    };
    std::mutex lock_;
    std::list<TEntry> entries_;
};

template <class TLines>
TRecentFiles<TLines>& RecentFiles() {
    static TRecentFiles<TLines> files;
    return files;
}

// The lines of each file under a TUpdate, by the name it was given.
template <class TLines>
struct TPending {
    TLines Lines;
    bool Changed = false;
    unsigned Mode = 0666;  // the strictest of the writers' modes
};

template <class TLines>
std::map<std::string, TPending<TLines>>& PendingFiles() {
    static std::map<std::string, TPending<TLines>> files;
    return files;
}

std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

TMyIniFile::TLine TMyIniFile::ParseLine(std::string text) {
    TLine line;
    const std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '[') {
        line.Kind = TLineKind::Section;
        std::string_view name = t.substr(1);
        const std::size_t close = name.rfind(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        line.Name = TrimBlanks(name);
    } else if (!t.empty() && t.front() != ';') {
        const std::size_t eq = t.find('=');
        if (eq != std::string_view::npos && !TrimBlanks(t.substr(0, eq)).empty()) {
            line.Kind = TLineKind::Key;
            line.Name = TrimBlanks(t.substr(0, eq));
            std::string_view value = TrimBlanks(t.substr(eq + 1));
            if (value.size() >= 2 && value.front() == value.back() &&
                (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            line.Value = value;
        }
    }
    line.Text = std::move(text);
    return line;
}

const std::vector<TMyIniFile::TLine>& TMyIniFile::Lines() const {
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>();
        if (const auto it = pending.find(fileName_); it != pending.end()) {
            lines_ = it->second.Lines.Lines;
            hasZeroByte_ = it->second.Lines.HasZeroByte;
            // Not what the file holds: the next look after the update reads it again.
            stamp_.reset();
            settled_ = false;
            return lines_;
        }
    }
    const auto stamp = Stamp(fileName_);
    if (stamp && stamp == stamp_ && settled_) return lines_;
    auto& recent = RecentFiles<TContent>();
    TContent kept;
    if (stamp && recent.Find(*stamp, kept)) {
        lines_ = std::move(kept.Lines);
        hasZeroByte_ = kept.HasZeroByte;
        stamp_ = stamp;
        settled_ = true;
        return lines_;
    }
    lines_.clear();
    hasZeroByte_ = false;
    stamp_.reset();
    settled_ = false;
    if (!stamp) return lines_;
    // The stamp is taken after reading and the clock before, so a change while reading leaves
    // the lines unsettled.
    const std::int64_t readStart = NowNanoseconds();
    const std::string bytes = UFileUtil::ReadFileBytes(fileName_);
    // UTF-16 text, told by its byte-order mark, is made of zero bytes.
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    hasZeroByte_ = !utf16 && bytes.find('\0') != std::string::npos;
    TStringList text;
    text.SetText(UCharsetUtil::DecodeDetected(bytes));
    for (const std::string& line : text) lines_.push_back(ParseLine(line));
    stamp_ = Stamp(fileName_);
    settled_ = stamp_ && Settled(*stamp_, readStart);
    if (settled_) recent.Keep(fileName_, *stamp_, TContent{lines_, hasZeroByte_});
    return lines_;
}

bool TMyIniFile::IsText() const {
    Lines();
    return !hasZeroByte_;
}

void TMyIniFile::WriteLines(const std::string& fileName, const std::vector<TLine>& lines, unsigned mode) {
    std::string content;
    for (const TLine& line : lines) {
        content += line.Text;
        content += "\r\n";
    }
    UFileUtil::WriteFileAtomically(fileName, content, mode);
}

TMyIniFile::TUpdate::TUpdate(std::string fileName, unsigned newFileMode)
    : fileName_(std::move(fileName)), newFileMode_(newFileMode) {
    const TMyIniFile file(fileName_);
    TContent content{file.Lines(), file.hasZeroByte_};
    std::lock_guard<std::mutex> guard(PendingLock());
    PendingFiles<TContent>()[fileName_] = TPending<TContent>{std::move(content), false, newFileMode_};
}

TMyIniFile::TUpdate::~TUpdate() {
    std::lock_guard<std::mutex> guard(PendingLock());
    PendingFiles<TContent>().erase(fileName_);
}

void TMyIniFile::TUpdate::Commit() {
    std::vector<TLine> lines;
    unsigned mode = 0;
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>()[fileName_];
        if (!pending.Changed) return;
        lines = pending.Lines.Lines;
        mode = pending.Mode;
        pending.Changed = false;
    }
    WriteLines(fileName_, lines, mode);
}

void TMyIniFile::Save() {
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>();
        if (const auto it = pending.find(fileName_); it != pending.end()) {
            it->second.Lines.Lines = lines_;
            it->second.Changed = true;
            it->second.Mode &= NewFileMode;
            return;
        }
    }
    WriteLines(fileName_, lines_, NewFileMode);
    // Just written, so not settled: the next look reads the file again.
    stamp_ = Stamp(fileName_);
    settled_ = false;
}

std::optional<std::size_t> TMyIniFile::FindSection(std::string_view section) const {
    const auto& lines = Lines();
    const std::string_view wanted = TrimBlanks(section);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Kind == TLineKind::Section && SameText(lines[i].Name, wanted)) return i;
    return std::nullopt;
}

std::size_t TMyIniFile::SectionEnd(std::size_t start) const {
    std::size_t i = start + 1;
    while (i < lines_.size() && lines_[i].Kind != TLineKind::Section) ++i;
    return i;
}

std::optional<std::size_t> TMyIniFile::FindKey(std::string_view section, std::string_view key) const {
    const auto start = FindSection(section);
    if (!start) return std::nullopt;
    const std::string_view wanted = TrimBlanks(key);
    for (std::size_t i = *start + 1, end = SectionEnd(*start); i < end; ++i)
        if (lines_[i].Kind == TLineKind::Key && SameText(lines_[i].Name, wanted)) return i;
    return std::nullopt;
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    const auto i = FindKey(section, key);
    return i ? lines_[*i].Value : std::string(defaultValue);
}

std::int32_t TMyIniFile::ReadInteger(std::string_view section, std::string_view key,
                                     std::int32_t defaultValue) const {
    const std::string text = ReadString(section, key, "");
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '$') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 16) return defaultValue;
    const std::string s(digits);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(s.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(s[0]))) return defaultValue;
    const long long signedValue = negative ? -value : value;
    // Hexadecimal texts may give the bit pattern of a negative number.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return defaultValue;
    return static_cast<std::int32_t>(signedValue);
}

std::string TMyIniFile::Text() const {
    std::string text;
    for (const TLine& line : Lines()) {
        text += line.Text;
        text += '\n';
    }
    return text;
}

bool TMyIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMyIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string text(TrimBlanks(key));
    text += '=';
    text += value;
    if (const auto i = FindKey(section, key)) {
        lines_[*i] = ParseLine(std::move(text));
    } else if (const auto start = FindSection(section)) {
        // After the section's last non-blank line, so blank separators stay.
        std::size_t at = SectionEnd(*start);
        while (at > *start + 1 && TrimBlanks(lines_[at - 1].Text).empty()) --at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(std::move(text)));
    } else {
        lines_.push_back(ParseLine("[" + std::string(TrimBlanks(section)) + "]"));
        lines_.push_back(ParseLine(std::move(text)));
    }
    Save();
}

void TMyIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TMyIniFile::ReadSections(TStringList& list) const {
    list.Clear();
    for (const TLine& line : Lines())
        if (line.Kind == TLineKind::Section && !list.Contains(line.Name)) list.Add(line.Name);
}

void TMyIniFile::ReadSection(std::string_view section, TStringList& list) const {
    list.Clear();
    const auto start = FindSection(section);
    if (!start) return;
    for (std::size_t i = *start + 1, end = SectionEnd(*start); i < end; ++i)
        if (lines_[i].Kind == TLineKind::Key && !list.Contains(lines_[i].Name)) list.Add(lines_[i].Name);
}

void TMyIniFile::ReadSectionValues(std::string_view section, TStringList& list) const {
    TStringList keys;
    ReadSection(section, keys);
    list.Clear();
    for (const std::string& key : keys) list.Add(key + "=" + ReadString(section, key, ""));
}

bool TMyIniFile::SectionExists(std::string_view section) const {
    return FindSection(section).has_value();
}

bool TMyIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key).has_value();
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view key) {
    const auto i = FindKey(section, key);
    if (!i) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
    Save();
}

void TMyIniFile::EraseSection(std::string_view section) {
    const auto start = FindSection(section);
    if (!start) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*start),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*start)));
    Save();
}

}  // namespace qm
