/*
 * Turns file bytes into UTF-8 lines on demand: when HasMore or ReadLine finds the queue of cut
 * lines empty, FillLines reads blocks until one completes a line or the file ends, and SplitLines
 * queues views into one shared text buffer. The next block moves or overwrites that buffer, so the
 * queue must be used up first and the current line copied out. Open sets the mark, size and
 * encoding that the later steps depend on, while Reset rewinds without touching the descriptor.
 * Both the head and the blocks are read with pread, which leaves the descriptor's own offset
 * alone.
 */
#include "foundation/UBlockTextReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/ULog.h"
#include "foundation/UTxtFileLineCounter.h"
#include "foundation/UStringList.h"
#include "foundation/UUtf8.h"

namespace qm {

using UCharsetUtil::TTextEncoding;

namespace {

// A UTF-8 byte-order mark that was read as legacy text.
constexpr std::string_view kBomReadAsAnsi = "\xC3\xAF\xC2\xBB\xC2\xBF";

// Returns size, not npos, when nothing is found, so that the smaller of two results is the nearer
// break and a result of size means there is none. The first test also keeps size - from from
// wrapping.
std::size_t Find(const char* text, std::size_t from, std::size_t size, char c) {
    if (from >= size) return size;
    const void* hit = std::memchr(text + from, c, size - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text) : size;
}

}  // namespace

TBlockTextReader::TBlockTextReader(std::int64_t blockSize, std::int64_t memoryLimit)
    // Eight bytes hold at least one whole character in every encoding.
    : blockSize_(std::max<std::int64_t>(blockSize, 8)), memoryLimit_(memoryLimit) {}

TBlockTextReader::~TBlockTextReader() {
    if (fd_ >= 0) ::close(fd_);
}

void TBlockTextReader::Open(const std::string& fileName) {
    fileName_ = fileName;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // ReadRaw prefers the copy to the descriptor, so a copy left from the former file would be
    // read in place of the new one.
    memory_.reset();
    inMemory_ = false;
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // The mark comes from the handle the text is read through: one open per file.
    char head[3];
    ssize_t got = 0;
    do got = ::pread(fd_, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    // A failed read counts as an empty head: no mark, and "Auto Detect" then settles on "Ansi"
    // instead of an error here.
    bom_ = UCharsetUtil::BomOfHead(std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
    SetEncoding("Auto Detect");
    struct stat st {};
    // A size of 0, also after a failed fstat, makes Reset mark the reader as ended, so no line is
    // delivered.
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    start_ = 0;
    Reset();
}

std::int64_t TBlockTextReader::CountFileLines() const {
    return fd_ >= 0 ? TTxtFileLineCounter::CountOpen(fd_) : -1;
}

// A closed file leaves got at 0, and the empty head yields "UTF-8".
std::string TBlockTextReader::DetectedEncodingName() const {
    char head[4];
    ssize_t got = 0;
    if (fd_ >= 0) {
        do got = ::pread(fd_, head, sizeof head, 0);
        while (got < 0 && errno == EINTR);
    }
    return UCharsetUtil::DetectHeadEncoding(std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
}

// Changes only how later blocks are decoded; lines already queued keep their text.
void TBlockTextReader::SetEncoding(const std::string& name) {
    encodingName_ =
        name.empty() || SameText(name, "Auto Detect") ? UCharsetUtil::BomToEncodingName(bom_) : name;
    TLog::Global().Debug("BlockTextReader EncodingName " + encodingName_);
    if (SameText(encodingName_, "Unicode Big Endian"))
        encoding_ = TTextEncoding::Utf16BE;
    else if (SameText(encodingName_, "Unicode"))
        encoding_ = TTextEncoding::Utf16LE;
    else if (SameText(encodingName_, "UTF-8"))
        encoding_ = TTextEncoding::Utf8;
    else
        encoding_ = TTextEncoding::Ansi;
}

// A mark is not skipped by itself: from offset 0 a UTF-8 mark stays in the first line, from offset
// 3 reading starts behind it.
void TBlockTextReader::SetStartPosition(std::uint64_t position) {
    start_ = position;
    Reset();
}

// Keeps the text buffer and the encoding, even one that the legacy fallback switched to.
void TBlockTextReader::Reset() {
    pos_ = start_;
    ended_ = pos_ >= size_;
    textSize_ = 0;
    tail_ = 0;
    lines_.clear();
    breaks_.clear();
    next_ = 0;
    current_ = {};
    firstLine_ = true;
    linesRead_ = 0;
}

bool TBlockTextReader::HasMore() {
    if (next_ < lines_.size()) return true;
    FillLines();
    return next_ < lines_.size();
}

void TBlockTextReader::ReadLine() {
    if (next_ >= lines_.size()) FillLines();
    if (next_ < lines_.size()) {
        currentBreak_ = breaks_[next_];
        current_ = lines_[next_++];
    } else {
        currentBreak_ = TLineBreak::None;
        current_ = {};
    }
    // Counts a call past the end too, so the number names a line only if HasMore was true before
    // the call.
    ++linesRead_;
}

void TBlockTextReader::CloseFile() {
    if (fd_ < 0) return;
    // The system caches the file while it is open; a small one is copied only
    // when it must outlive its descriptor.
    if (!inMemory_ && static_cast<std::int64_t>(size_) <= memoryLimit_) {
        // inMemory_ is still false while copying, so ReadRaw goes to the descriptor; the flag
        // turns once the copy is complete. size_ then becomes the bytes really read, in case the
        // file shrank since Open.
        auto copy = std::make_unique_for_overwrite<char[]>(size_);
        size_ = ReadRaw(0, copy.get(), size_);
        memory_ = std::move(copy);
        inMemory_ = true;
    }
    ::close(fd_);
    fd_ = -1;
}

void TBlockTextReader::FillLines() {
    // One block may complete no line: with blocks of 4 MB, a line of 10 MB takes three rounds
    // before it is queued.
    while (next_ >= lines_.size() && !ended_) {
        // A line that runs for many blocks is a long loop too: a stop ends it (EAbort).
        UCancel::Check();
        KeepCurrentLine();
        lines_.clear();
        breaks_.clear();
        next_ = 0;
        ReadBlock();
    }
}

void TBlockTextReader::KeepCurrentLine() {
    const char* text = text_.get();
    // Only a line that still views the text buffer is copied. After the first round it views
    // keptLine_, and this test keeps later rounds from copying it onto itself.
    if (!current_.empty() && current_.data() >= text && current_.data() < text + textCapacity_) {
        keptLine_.assign(current_);
        current_ = keptLine_;
    }
}

void TBlockTextReader::TFree::operator()(char* p) const {
    std::free(p);
}

void TBlockTextReader::ReleaseCurrentLine() {
    // Dropped first: an empty view makes KeepCurrentLine skip its copy, and no pointer is left
    // into text that may be freed below.
    current_ = {};
    // Every line is delivered: nothing views the text any more.
    if (ended_ && next_ >= lines_.size() && textSize_ == tail_) {
        text_.reset();
        textCapacity_ = textSize_ = tail_ = 0;
        lines_.clear();
        breaks_.clear();
        next_ = 0;
    }
}

void TBlockTextReader::ResizeText(std::size_t capacity) {
    char* resized = static_cast<char*>(std::realloc(text_.get(), capacity));
    // On failure realloc leaves the old block alone and text_ still owns it. On success the old
    // pointer is dead, so it is released, not freed, before the new one goes in.
    if (!resized) throw std::bad_alloc();
    (void)text_.release();
    text_.reset(resized);
    textCapacity_ = capacity;
}

char* TBlockTextReader::GrowText(std::size_t keep, std::size_t extra) {
    // Room for a short unfinished line besides a block, so that a file of short lines
    // settles on one size.
    constexpr std::size_t slack = 65536;
    const std::size_t need = keep + extra;
    // With blocks of 4194304 bytes and keep 100, need is 4194404 and the buffer gets 4259940,
    // which fits later blocks with up to 65636 bytes kept. At that need it shrinks only from above
    // 8519880, so small changes cause no resizing.
    if (need > textCapacity_ || textCapacity_ > 2 * (need + slack)) ResizeText(need + slack);
    return text_.get() + keep;
}

void TBlockTextReader::AppendText(std::size_t keep, std::string_view decoded) {
    // decoded must not view text_, because GrowText may move that buffer.
    if (!decoded.empty()) std::memcpy(GrowText(keep, decoded.size()), decoded.data(), decoded.size());
    textSize_ = keep + decoded.size();
}

// Moves pos_ only past bytes that were decoded; a character cut by the block's end is read again
// with the next block.
void TBlockTextReader::ReadBlock() {
    // The unfinished line moves to the front; it holds no break but perhaps a
    // final CR whose LF comes with this block.
    const std::size_t keep = textSize_ - tail_;
    if (keep && tail_) std::memmove(text_.get(), text_.get() + tail_, keep);
    textSize_ = keep;
    tail_ = 0;

    const std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(blockSize_), size_ - pos_);
    bool last = pos_ + want >= size_;
    if (encoding_ == TTextEncoding::Utf8) {
        char* dest = GrowText(keep, want);
        const std::size_t got = ReadRaw(pos_, dest, want);
        // A short read means that the file ended before size_. Without this, a read of 0 bytes
        // would leave pos_ in place and FillLines would loop forever.
        last = last || got < want;
        const std::string_view bytes(dest, got);
        // If the last two bytes of an 8-byte block begin a three-byte character, complete is 6 and
        // the next block starts at that character. In the last block nothing can follow, so a cut
        // character is judged as invalid.
        const std::size_t complete = last ? got : UUtf8::CompletePrefix(bytes);
        if (UUtf8::IsValid(bytes.substr(0, complete))) {
            textSize_ = keep + complete;
            pos_ += complete;
        } else if (legacyFallback_) {
            // A detected encoding that was wrong: the file is legacy text from here on.
            raw_.assign(bytes);
            encoding_ = TTextEncoding::Ansi;
            // Decodes from the copy in raw_, since bytes views the buffer that AppendText
            // overwrites and may move. Legacy decoding uses up the whole block, hence got below
            // and not complete.
            AppendText(keep, UCharsetUtil::Decode(raw_, TTextEncoding::Ansi));
            pos_ += got;
        } else {
            raw_.assign(bytes.substr(0, complete));
            AppendText(keep, ReplaceInvalidUtf8(keep));
            pos_ += complete;
        }
    } else {
        raw_.resize(want);
        const std::size_t got = ReadRaw(pos_, raw_.data(), want);
        raw_.resize(got);
        last = last || got < want;
        std::size_t consumed = got;
        // Null tells Decode that nothing follows, so an odd last byte of UTF-16 becomes U+FFFD. In
        // earlier blocks consumed tells how far decoding got.
        AppendText(keep, UCharsetUtil::Decode(raw_, encoding_, last ? nullptr : &consumed));
        pos_ += consumed;
    }
    if (last) {
        pos_ = size_;
        ended_ = true;
    }
    // Steps back one byte to see a kept CR together with its LF; the rest of the kept line was
    // searched before. With keep 5 the search starts at 4.
    SplitLines(keep ? keep - 1 : 0, ended_);
}

std::string TBlockTextReader::ReplaceInvalidUtf8(std::size_t keep) {
    constexpr int MaxWarnings = 100;
    // The line of a byte: lines delivered, plus the breaks before it in the text held.
    std::int64_t line = linesRead_ + static_cast<std::int64_t>(lines_.size() - next_) + 1 +
                        std::count(text_.get(), text_.get() + keep, '\n');
    std::int64_t warnedLine = -1;
    std::string out;
    out.reserve(raw_.size() + 16);
    for (std::size_t pos = 0; pos < raw_.size();) {
        const std::size_t start = pos;
        const char32_t cp = UUtf8::Decode(raw_, pos);
        // A U+FFFD that really stands in the file decodes to the same value, but from its own
        // three bytes; it is copied without a warning.
        if (cp == 0xFFFD && !(pos - start == 3 && raw_.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
            // Warns once per line within a block. The count is not cleared by Reset or Open, so
            // the limit of 100 holds for the reader's whole life.
            if (line != warnedLine && invalidWarnings_ < MaxWarnings) {
                ++invalidWarnings_;
                warnedLine = line;
                // The run's own log names the line, so the source can be mended.
                TLog::GetLogger("cmdline").Warn("Invalid UTF-8 in line " + std::to_string(line) + " of " + fileName_ +
                                    ": replaced by U+FFFD");
            }
            out += "\xEF\xBF\xBD";
            continue;
        }
        if (raw_[start] == '\n') ++line;
        out.append(raw_, start, pos - start);
    }
    return out;
}

// Tracks the next LF and the next CR apart and searches again only for the one used up, so a block
// without CR is searched for it once, not once per line.
void TBlockTextReader::SplitLines(std::size_t scanFrom, bool final) {
    const char* text = text_.get();
    const std::size_t size = textSize_;
    std::size_t start = 0;
    std::size_t nextLf = Find(text, scanFrom, size, '\n');
    std::size_t nextCr = Find(text, scanFrom, size, '\r');
    for (;;) {
        const std::size_t br = std::min(nextLf, nextCr);
        if (br >= size) break;
        if (text[br] == '\n') {
            AddLine(start, br, TLineBreak::LF);
            start = br + 1;
            nextLf = Find(text, start, size, '\n');
            continue;
        }
        if (br + 1 == size && !final) break;  // its LF may open the next block
        const bool crLf = br + 1 < size && text[br + 1] == '\n';
        AddLine(start, br, crLf ? TLineBreak::CRLF : TLineBreak::CR);
        start = br + 1;
        // In "a\r\nb\n" the CR at 1 and the LF at 2 are one break: start becomes 3 and the LF
        // search resumes there, or the LF at 2 would add an empty line.
        if (crLf) nextLf = Find(text, ++start, size, '\n');
        nextCr = Find(text, start, size, '\r');
    }
    if (final && start < size) {
        // A zero byte after the last break is padding, not a line.
        const bool padding = size - start == 1 && text[start] == '\0' &&
                             (encoding_ == TTextEncoding::Utf8 || encoding_ == TTextEncoding::Ansi);
        if (!padding) AddLine(start, size, TLineBreak::None);
        start = size;
    }
    // Text behind the last break, including a CR that waits for its LF, stays for the next block.
    // After the final split tail_ equals textSize_, which ReleaseCurrentLine tests.
    tail_ = start;
}

void TBlockTextReader::AddLine(std::size_t begin, std::size_t end, TLineBreak lineBreak) {
    std::string_view line(text_.get() + begin, end - begin);
    if (firstLine_) {
        firstLine_ = false;
        // Looked for once after each Reset, anywhere in the first line; what stands before the
        // mark is removed with it.
        const std::size_t bom = line.find(kBomReadAsAnsi);
        if (bom != std::string_view::npos) line.remove_prefix(bom + kBomReadAsAnsi.size());
    }
    lines_.push_back(line);
    breaks_.push_back(lineBreak);
}

std::size_t TBlockTextReader::ReadRaw(std::uint64_t offset, char* dest, std::size_t count) {
    if (inMemory_) {
        const std::size_t n = offset >= size_ ? 0 : std::min<std::uint64_t>(count, size_ - offset);
        if (n) std::memcpy(dest, memory_.get() + offset, n);
        return n;
    }
    if (fd_ < 0) throw EInOutError("Cannot read file \"" + fileName_ + "\". The file is closed");
    std::size_t got = 0;
    // pread may return less than asked before the end, so this repeats until count is reached or 0
    // comes back. ReadBlock relies on it to take a short result for the end.
    while (got < count) {
        const ssize_t n = ::pread(fd_, dest + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError("Cannot read file \"" + fileName_ + "\". " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace qm
