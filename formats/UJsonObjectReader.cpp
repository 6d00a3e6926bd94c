#include "formats/UJsonObjectReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "formats/UJsonFormatDetector.h"
#include "formats/UJsonUtil.h"
#include "foundation/UFileParts.h"
#include "foundation/UDateTime.h"
#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

// The count reads the head line by line in small pieces, the rest in parts
// of whole megabytes, each through a buffer of its own.
constexpr std::size_t kHeadChunk = 64 << 10;
constexpr std::size_t kPartUnit = 1 << 20;
constexpr std::size_t kPartBuffer = 256 << 10;

bool IsBreak(unsigned char c) {
    return c == '\n' || c == '\r';
}

// The first CR or LF in [p, end), or none.
const char* FindBreak(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>((lf ? lf : end) - p)));
    return cr ? cr : lf;
}

// The lines that hold a byte above the blanks in one part of the file, the
// part's start taken as a line's start: the caller mends that with the line
// the part before left open.
struct TContentLines {
    std::int64_t Lines = 0;
    bool LeadingContent = false;  // such a byte before the part's first break
    bool HasBreak = false;
    bool EndsInLine = false;  // the part's last line holds such a byte
    bool Whole = false;       // read up to its end
    std::exception_ptr Error;
};

// [from, to), or to the end of the file when to is 0.
TContentLines CountContentLines(TBlockTextReader& reader, std::uint64_t from, std::uint64_t to) {
    TContentLines part;
    try {
        auto buffer = std::make_unique_for_overwrite<char[]>(kPartBuffer);
        bool inLine = false;
        for (std::uint64_t at = from;;) {
            const std::size_t want =
                to ? static_cast<std::size_t>(std::min<std::uint64_t>(kPartBuffer, to - at)) : kPartBuffer;
            const std::size_t n = want ? reader.ReadRaw(at, buffer.get(), want) : 0;
            const char* p = buffer.get();
            const char* end = p + n;
            while (p < end) {
                if (!inLine) {
                    const auto c = static_cast<unsigned char>(*p++);
                    if (IsBreak(c)) {
                        part.HasBreak = true;
                    } else if (c > ' ') {
                        inLine = true;
                        ++part.Lines;
                        if (!part.HasBreak) part.LeadingContent = true;
                    }
                    continue;
                }
                const char* brk = FindBreak(p, end);
                if (!brk) break;
                part.HasBreak = true;
                inLine = false;
                p = brk + 1;
            }
            at += n;
            if (n < want || n == 0) break;
            if (to && at == to) {
                part.Whole = true;
                break;
            }
        }
        part.EndsInLine = inLine;
    } catch (...) {
        part.Error = std::current_exception();
    }
    return part;
}

// The lines that hold a byte above the blanks from `from` to the end, the
// line before `from` holding one when open. A large rest is read in parts at
// once: the count comes before the first row.
std::int64_t CountContentLinesFrom(TBlockTextReader& reader, std::uint64_t from, bool open) {
    constexpr std::uint64_t kParts = 4;
    const std::vector<TContentLines> results = CountInParts<TContentLines>(
        from, reader.FileSize(), kPartUnit, kParts,
        [&](std::uint64_t begin, std::uint64_t end) { return CountContentLines(reader, begin, end); });
    // In order, up to the first part cut short, as reading the whole file would end there.
    std::int64_t lines = 0;
    for (const TContentLines& part : results) {
        if (part.Error) std::rethrow_exception(part.Error);
        lines += part.Lines - (open && part.LeadingContent ? 1 : 0);
        open = part.HasBreak ? part.EndsInLine : open || part.LeadingContent;
        if (!part.Whole) break;
    }
    return lines;
}

// The objects of a file of one object a line, and the "#" lines before the
// first, counted from the reader's bytes without decoding them: line breaks,
// the bytes trimming drops and "#" are ASCII in every encoding but UTF-16,
// whose file is left to the reader's lines (false). So is a first line with any byte
// above 127: there the reader may find a byte-order mark to drop. Past the
// first object's line, every line that holds something is an object.
bool CountObjectLines(TBlockTextReader& reader, std::int64_t& objects, std::int64_t& skipped) {
    if (reader.Encoding() == UCharsetUtil::TTextEncoding::Utf16LE ||
        reader.Encoding() == UCharsetUtil::TTextEncoding::Utf16BE)
        return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(kHeadChunk);
    objects = skipped = 0;
    bool firstLine = true;
    bool inLine = false;  // past the line's first byte above the blanks
    char first = 0;
    auto endLine = [&] {
        if (inLine) {
            if (objects == 0 && first == '#')
                ++skipped;
            else
                ++objects;
        }
        inLine = false;
        firstLine = false;
    };
    for (std::uint64_t offset = reader.StartPosition();;) {
        const std::size_t n = reader.ReadRaw(offset, buffer.get(), kHeadChunk);
        if (n == 0) break;
        const char* p = buffer.get();
        const char* end = p + n;
        while (p < end) {
            if (objects > 0 && !firstLine) {
                const std::uint64_t at = offset + static_cast<std::uint64_t>(p - buffer.get());
                buffer.reset();
                objects += CountContentLinesFrom(reader, at, inLine);
                return true;
            }
            if (firstLine) {
                const auto c = static_cast<unsigned char>(*p);
                if (c >= 0x80) return false;
                if (IsBreak(c)) {
                    endLine();
                } else if (!inLine && c > ' ') {
                    inLine = true;
                    first = static_cast<char>(c);
                }
                ++p;
                continue;
            }
            if (!inLine) {
                const auto c = static_cast<unsigned char>(*p++);
                if (c > ' ') {
                    inLine = true;
                    first = static_cast<char>(c);
                }
                continue;  // a blank, or a break that ends a blank line
            }
            // Inside a line that holds something: on to its break.
            const char* brk = FindBreak(p, end);
            if (!brk) {
                p = end;
                break;
            }
            endLine();
            p = brk + 1;
        }
        offset += n;
    }
    endLine();  // a last line without a break
    return true;
}

TJsonFormatDetector& SharedDetector() {
    static TJsonFormatDetector detector;
    return detector;
}

}  // namespace

// ---------------------------------------------------------------------------

TjsnJSONDocument ParseJsonObjectText(std::string_view text) {
    return TjsnJSONValue::ParseText(std::string(UJsonUtil::TrimView(text)), TjsnDuplicates::KeepLast);
}

void ParseJsonObjectTextInto(TjsnJSONDocument& document, std::string_view text) {
    document.Parse(UJsonUtil::TrimView(text), TjsnDuplicates::KeepLast);
}

std::unique_ptr<TJsonObjectReader> TJsonObjectReader::CreateForFile(const std::string& fileName) {
    TJsonFormatDetector& detector = SharedDetector();
    if (detector.IsOneObjectPerLine(fileName)) return std::make_unique<TOneLineJsonObjectReader>(fileName);
    if (detector.IsMultipleLineObjects(fileName))
        return std::make_unique<TMultipleLineJsonObjectReader>(fileName);
    return std::make_unique<TWholeJsonObjectReader>(fileName);
}

void TJsonObjectReader::Rewind() {
    objectsRead_ = 0;
    currentText_.clear();
}

std::int64_t TJsonObjectReader::MemorySize() const {
    return static_cast<std::int64_t>(sizeof(*this) + currentText_.capacity() + firstValue_.MemorySize());
}

void TJsonObjectReader::SkipTo(std::int64_t n) {
    Rewind();
    for (std::int64_t i = 0; i <= n; ++i) NextObject();
}

void TJsonObjectReader::ParseFirstValue() {
    firstValue_ = ParseJsonObjectText(currentText_);
}

// ---------------------------------------------------------------------------

TLineJsonObjectReader::TLineJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
    OpenJsonTextFile(reader_, fileName);
}

void TLineJsonObjectReader::Rewind() {
    TJsonObjectReader::Rewind();
    reader_.Reset();
}

std::int64_t TLineJsonObjectReader::MemorySize() const {
    return TJsonObjectReader::MemorySize() + 2 * BlockSize;
}

// ---------------------------------------------------------------------------

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& fileName)
    : TLineJsonObjectReader(fileName) {
    Init();
    NextObject();
    ParseFirstValue();
}

bool TOneLineJsonObjectReader::ReadObjectLine(std::string_view& line, std::int64_t* skipped) {
    while (reader_.HasMore()) {
        reader_.ReadLine();
        line = UJsonUtil::TrimView(reader_.CurrentLine());
        if (line.empty()) continue;
        if (objectsRead_ == 0 && line.front() == '#') {
            if (skipped) ++*skipped;
            continue;
        }
        return true;
    }
    return false;
}

void TOneLineJsonObjectReader::Init() {
    // Counted as NextObject reads, so that no object is missed or invented:
    // from the bytes where they tell the same, else by reading every line.
    Rewind();
    std::int64_t objects = 0, skippedLines = 0;
    if (CountObjectLines(reader_, objects, skippedLines)) {
        objectCount_ = objects;
        skippedLines_ = skippedLines;
        return;
    }
    std::int64_t skipped = 0;
    std::string_view line;
    while (ReadObjectLine(line, &skipped)) ++objectsRead_;
    objectCount_ = objectsRead_;
    skippedLines_ = skipped;
    Rewind();
}

void TOneLineJsonObjectReader::NextObject() {
    std::string_view line;
    if (ReadObjectLine(line, nullptr))
        currentText_.assign(line);
    else
        currentText_.clear();
    ++objectsRead_;
}

// ---------------------------------------------------------------------------

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& fileName)
    : TLineJsonObjectReader(fileName) {
    Init();
    NextObject();
    ParseFirstValue();
}

void TMultipleLineJsonObjectReader::Init() {
    Rewind();
    while (!AtEnd()) ReadObject(false);
    objectCount_ = objectsRead_;
    Rewind();
}

void TMultipleLineJsonObjectReader::Rewind() {
    TLineJsonObjectReader::Rewind();
    hasPending_ = false;
    objectLineCount_ = 0;
}

void TMultipleLineJsonObjectReader::NextObject() {
    ReadObject(true);
}

void TMultipleLineJsonObjectReader::AddLine(std::string_view line, bool keepText) {
    if (keepText) {
        currentText_.append(line);
        currentText_.append("\r\n");
    }
    ++objectLineCount_;
}

void TMultipleLineJsonObjectReader::ReadObject(bool keepText) {
    objectLineCount_ = 0;
    currentText_.clear();
    // Comment and blank lines before the first object are no part of it.
    bool leading = !hasPending_;
    if (hasPending_) {
        AddLine("{", keepText);
        hasPending_ = false;
    }
    for (;;) {
        if (!reader_.HasMore()) break;
        reader_.ReadLine();
        const std::string_view line = UJsonUtil::TrimRightView(reader_.CurrentLine());
        if (leading && (line.empty() || UJsonUtil::IsCommentLine(line))) continue;
        leading = false;
        AddLine(line, keepText);
        if (!UJsonUtil::IsClosingLine(line)) continue;
        // After a closing line: a "{" line starts the next object. Any other
        // line stays in this one, as it may hold its members.
        bool closed = false;
        while (reader_.HasMore()) {
            reader_.ReadLine();
            const std::string_view next = UJsonUtil::TrimRightView(reader_.CurrentLine());
            if (next.empty() || UJsonUtil::IsCommentLine(next)) continue;
            if (next == "{") {
                hasPending_ = true;
                closed = true;
                break;
            }
            AddLine(next, keepText);
            if (!UJsonUtil::IsClosingLine(next)) break;
        }
        if (closed) break;
    }
    ++objectsRead_;
}

// ---------------------------------------------------------------------------

TWholeJsonObjectReader::TWholeJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
    try {
        firstValue_ = TjsnJSONValue::ParseTextFile(fileName);
    } catch (const std::exception& first) {
        TLog::Global().Debug(std::string("ParseFile Exception: ") + first.what());
        const std::exception_ptr firstError = std::current_exception();
        try {
            firstValue_ =
                TjsnJSONValue::ParseText(UJsonUtil::LoadCleanJsonText(fileName), TjsnDuplicates::KeepLast);
            TLog::Global().Debug(FormatDateTime("nn:ss.zzz", Now()) + " ParseString");
        } catch (const std::exception& second) {
            if (std::string_view(second.what()).starts_with("Access violation"))
                std::rethrow_exception(firstError);
            throw;
        }
    }
    WarnIgnoredText(fileName);
    Init();
    NextObject();
}

void TWholeJsonObjectReader::WarnIgnoredText(const std::string& fileName) const {
    // Only the first value loads; a file that holds more (two documents in a row, a closing
    // bracket too many) must not load half without a word: once per file.
    const std::string& place = firstValue_.IgnoredTextPlace();
    if (place.empty()) return;
    const std::string key = "json ignored text " + fileName;
    if (TDebugHelper::IsSeen(key)) return;
    TDebugHelper::MarkSeen(key);
    TLog::GetLogger("cmdline").Warn(fileName + ": only the first JSON value is loaded; the text after it, from " +
                                    place + ", is ignored");
}

void TWholeJsonObjectReader::Init() {
    objectCount_ = 1;
    Rewind();
}

}  // namespace qm
