/*
 * Reads and edits INI files as a list of parsed lines that keep their text, so lines an edit does
 * not touch are written back with the same text. Reads go through Lines(), which takes the content
 * from an open TUpdate for that file name, else from the current run's holder, else from disk.
 * Writers copy the lines, change the copy and hand it to Save, which stores it in the open TUpdate
 * or, without one, writes the file. A TUpdate collects several changes into one write, which
 * happens only at Commit.
 */
#include "foundation/UMyIniFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/URunHolder.h"

namespace qm {

namespace {

// The result is a view into the argument, so it lives no longer than the text passed in.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A text as a run's holder keeps it: each text it is given gets a generation of its own, so that
// an object tells at a look whether the lines it reads are still the run's. The lines are never
// changed in place: every object of the run reads the one copy, and a write makes a new one.
template <class TContent>
struct THeldText {
    std::shared_ptr<const TContent> Content;
    std::int64_t Generation = 0;
};

std::int64_t NextGeneration() {
    // One counter serves all files and holders, so equal generations mean the same text. It starts
    // handing out at 1.
    static std::atomic<std::int64_t> generation{0};
    return ++generation;
}

// Gives the holder the text of the file; what it holds.
template <class TContent>
std::shared_ptr<THeldText<TContent>> Hold(TRunHolder& holder, const std::string& fileName,
                                          std::shared_ptr<const TContent> content) {
    auto held = std::make_shared<THeldText<TContent>>(THeldText<TContent>{std::move(content), NextGeneration()});
    holder.Keep(fileName, held);
    return held;
}

// A file the current run holds gets the text just written, which its objects then read; none
// when the run does not hold the file.
template <class TContent>
std::shared_ptr<THeldText<TContent>> HoldWritten(const std::string& fileName,
                                                 std::shared_ptr<const TContent> content) {
    TRunHolder* holder = TRunHolder::Current();
    if (!holder || !holder->Find<THeldText<TContent>>(fileName)) return nullptr;
    return Hold(*holder, fileName, std::move(content));
}

// The lines of each file under a TUpdate, by the name it was given.
template <class TContent>
struct TPending {
    std::shared_ptr<const TContent> Content;
    bool Changed = false;
    unsigned Mode = 0666;  // the strictest of the writers' modes
};

// The map is shared by the whole process and is to be touched only while PendingLock is held.
template <class TContent>
std::map<std::string, TPending<TContent>>& PendingFiles() {
    static std::map<std::string, TPending<TContent>> files;
    return files;
}

// The mutex is not recursive: Lines and Save take it themselves, so neither may be called while it
// is held.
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
        // The last bracket closes the name, so "[a]b]" names the section "a]b". Without one, the
        // rest of the line is the name: "[Main" gives "Main".
        const std::size_t close = name.rfind(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        line.Name = TrimBlanks(name);
    } else if (!t.empty() && t.front() != ';') {
        const std::size_t eq = t.find('=');
        // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". A line with
        // nothing before the "=" is not a key; it keeps only its Text.
        if (eq != std::string_view::npos && !TrimBlanks(t.substr(0, eq)).empty()) {
            line.Kind = TLineKind::Key;
            line.Name = TrimBlanks(t.substr(0, eq));
            std::string_view value = TrimBlanks(t.substr(eq + 1));
            // Removes one matching pair of quotes, after trimming, so blanks inside the quotes
            // survive. The length test keeps a value that is a single quote character as it is.
            if (value.size() >= 2 && value.front() == value.back() &&
                (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            line.Value = value;
        }
    }
    // t and the views cut from it point into text, so it can be moved only when nothing reads them
    // any more.
    line.Text = std::move(text);
    return line;
}

// The reference points into content_, which a later Lines() or Save() on this object may replace;
// do not keep it across either call.
const std::vector<TMyIniFile::TLine>& TMyIniFile::Lines() const {
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>();
        if (const auto it = pending.find(fileName_); it != pending.end()) {
            content_ = it->second.Content;
            // content_ now comes from the update, not the holder. Were the old generation kept, it
            // could still match the holder's after the update ends, and this object would go on
            // reading the update's lines.
            heldGeneration_.reset();
            return content_->Lines;
        }
    }
    TRunHolder* holder = TRunHolder::Current();
    if (holder) {
        if (const auto held = holder->Find<THeldText<TContent>>(fileName_)) {
            // An equal generation means that content_ already is the holder's text, so nothing
            // needs replacing.
            if (heldGeneration_ != held->Generation) {
                content_ = held->Content;
                heldGeneration_ = held->Generation;
            }
            return content_->Lines;
        }
    }
    heldGeneration_.reset();
    // A file that does not exist reads as one without lines, not as an error.
    auto content = std::make_shared<TContent>();
    struct stat st {};
    const bool exists = ::stat(fileName_.c_str(), &st) == 0;
    if (exists) {
        const std::string bytes = UFileUtil::ReadFileBytes(fileName_);
        // UTF-16 text, told by its byte-order mark, is made of zero bytes.
        const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
        content->HasZeroByte = !utf16 && bytes.find('\0') != std::string::npos;
        TStringList text;
        text.SetText(UCharsetUtil::DecodeDetected(bytes));
        for (const std::string& line : text) content->Lines.push_back(ParseLine(line));
    }
    content_ = std::move(content);
    // A missing file is looked for again at the next read, as it may be made meanwhile.
    if (holder && exists) heldGeneration_ = Hold(*holder, fileName_, content_)->Generation;
    return content_->Lines;
}

bool TMyIniFile::IsText() const {
    // Called for its effect: it loads content_, which is read next.
    Lines();
    return !content_->HasZeroByte;
}

// Ends each line, the last included, with CR LF, whatever line ends the file had before.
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
    // Loads the starting content before the lock is taken, as Lines() locks the same mutex.
    file.Lines();
    std::lock_guard<std::mutex> guard(PendingLock());
    PendingFiles<TContent>()[fileName_] = TPending<TContent>{file.content_, false, newFileMode_};
}

// Changes not committed by now are dropped, and objects for this file go back to reading the
// holder or the disk.
TMyIniFile::TUpdate::~TUpdate() {
    std::lock_guard<std::mutex> guard(PendingLock());
    PendingFiles<TContent>().erase(fileName_);
}

void TMyIniFile::TUpdate::Commit() {
    std::shared_ptr<const TContent> content;
    unsigned mode = 0;
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>()[fileName_];
        // With no write since the update began or last committed, the file is left alone.
        if (!pending.Changed) return;
        content = pending.Content;
        mode = pending.Mode;
        pending.Changed = false;
    }
    // The lock is already released here, so other files' reads and writes need not wait for the
    // disk. The shared content cannot change meanwhile, as a new write replaces the pointer rather
    // than the lines.
    WriteLines(fileName_, content->Lines, mode);
    // The run's holder gets the text only after the write, so it does not offer lines that failed
    // to reach the file.
    HoldWritten(fileName_, std::move(content));
}

// Needs content_ to be loaded, since the zero-byte mark is carried over from it; the callers have
// called Lines() before.
void TMyIniFile::Save(std::vector<TLine> lines) {
    auto content = std::make_shared<const TContent>(TContent{std::move(lines), content_->HasZeroByte});
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        auto& pending = PendingFiles<TContent>();
        if (const auto it = pending.find(fileName_); it != pending.end()) {
            it->second.Content = content;
            it->second.Changed = true;
            // Keeps just the permission bits that all writers allow: 0666 combined with 0600 gives
            // 0600.
            it->second.Mode &= NewFileMode;
            content_ = std::move(content);
            return;
        }
    }
    // A failed write leaves the run's text as it was, and this object reading it again.
    heldGeneration_.reset();
    content_ = content;
    WriteLines(fileName_, content->Lines, NewFileMode);
    // Remembering the new generation lets the next Lines() see that content_ is current. Without a
    // holder for this file it stays unset, and the next read goes to the disk.
    if (const auto held = HoldWritten(fileName_, std::move(content))) heldGeneration_ = held->Generation;
}

// Returns the first match. If a section name occurs twice, lookups and writes see only the first
// block.
std::optional<std::size_t> TMyIniFile::FindSection(const std::vector<TLine>& lines, std::string_view section) {
    const std::string_view wanted = TrimBlanks(section);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Kind == TLineKind::Section && SameText(lines[i].Name, wanted)) return i;
    return std::nullopt;
}

// Gives the index just past the section: that of the next section line, or the number of lines for
// the last section.
std::size_t TMyIniFile::SectionEnd(const std::vector<TLine>& lines, std::size_t start) {
    std::size_t i = start + 1;
    while (i < lines.size() && lines[i].Kind != TLineKind::Section) ++i;
    return i;
}

// Searches only up to the section's end; when a key is repeated there, the first one counts.
std::optional<std::size_t> TMyIniFile::FindKey(const std::vector<TLine>& lines, std::string_view section,
                                               std::string_view key) {
    const auto start = FindSection(lines, section);
    if (!start) return std::nullopt;
    const std::string_view wanted = TrimBlanks(key);
    for (std::size_t i = *start + 1, end = SectionEnd(lines, *start); i < end; ++i)
        if (lines[i].Kind == TLineKind::Key && SameText(lines[i].Name, wanted)) return i;
    return std::nullopt;
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    const auto& lines = Lines();
    const auto i = FindKey(lines, section, key);
    // A key that exists with nothing after the "=" gives an empty string; the default is for a
    // missing key or section.
    return i ? lines[*i].Value : std::string(defaultValue);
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
    // The length test leaves a bare "0x" to the decimal path, where the "x" makes it invalid and
    // the default is returned.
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
    // strtoll reports overflow through errno but does not clear it on success, so an earlier error
    // would otherwise be taken for this one.
    errno = 0;
    const long long value = std::strtoll(s.c_str(), &end, base);
    // strtoll skips leading blanks and takes a sign of its own, so without the check of the first
    // character "--5" or "- 5" would pass as numbers.
    if (errno != 0 || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(s[0]))) return defaultValue;
    // "0xFFFFFFFF" is 4294967295, which the hexadecimal case below returns as -1. The decimal text
    // "4294967295" goes on to the range check and gives the default.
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
    // A nonzero number is true. Words such as "yes" or "true" are not integers and so give the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMyIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string text(TrimBlanks(key));
    text += '=';
    text += value;
    // A copy is edited because the loaded content is shared with other objects and must not
    // change.
    std::vector<TLine> lines = Lines();
    if (const auto i = FindKey(lines, section, key)) {
        // Parsing the new line gives it the Name and Value that a later read of the file would: a
        // value written as " a " is read back as "a" at once. Blanks around the old "=" are not
        // kept.
        lines[*i] = ParseLine(std::move(text));
    } else if (const auto start = FindSection(lines, section)) {
        // After the section's last non-blank line, so blank separators stay.
        std::size_t at = SectionEnd(lines, *start);
        while (at > *start + 1 && TrimBlanks(lines[at - 1].Text).empty()) --at;
        // For the lines "[A]", "x=1", a blank and "[B]", the section ends at 3, the blank moves
        // the position back to 2, and the new key lands directly under "x=1".
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(std::move(text)));
    } else {
        // An unknown section is added at the end of the file, followed by its first key.
        lines.push_back(ParseLine("[" + std::string(TrimBlanks(section)) + "]"));
        lines.push_back(ParseLine(std::move(text)));
    }
    Save(std::move(lines));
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
    const auto& lines = Lines();
    const auto start = FindSection(lines, section);
    if (!start) return;
    for (std::size_t i = *start + 1, end = SectionEnd(lines, *start); i < end; ++i)
        if (lines[i].Kind == TLineKind::Key && !list.Contains(lines[i].Name)) list.Add(lines[i].Name);
}

void TMyIniFile::ReadSectionValues(std::string_view section, TStringList& list) const {
    TStringList keys;
    ReadSection(section, keys);
    list.Clear();
    // Gives parsed values, without outer quotes, not the lines' own text. A repeated key appears
    // once, with its first value.
    for (const std::string& key : keys) list.Add(key + "=" + ReadString(section, key, ""));
}

bool TMyIniFile::SectionExists(std::string_view section) const {
    return FindSection(Lines(), section).has_value();
}

bool TMyIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(Lines(), section, key).has_value();
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view key) {
    const auto i = FindKey(Lines(), section, key);
    // For a missing key nothing is saved, so the file is not rewritten.
    if (!i) return;
    std::vector<TLine> lines = Lines();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*i));
    Save(std::move(lines));
}

void TMyIniFile::EraseSection(std::string_view section) {
    const auto start = FindSection(Lines(), section);
    if (!start) return;
    std::vector<TLine> lines = Lines();
    // Removes the header and all lines up to the next one, comments and blanks included. A second
    // section of the same name stays and is the one found from then on.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*start),
                lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, *start)));
    Save(std::move(lines));
}

}  // namespace qm
