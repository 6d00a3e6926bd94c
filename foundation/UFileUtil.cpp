#include "foundation/UFileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/USafeFileStream.h"
#include "foundation/UStringUtil.h"
#include "foundation/UTxtFileLineCounter.h"
#include "foundation/UUtf8.h"

namespace qm::UFileUtil {

namespace fs = std::filesystem;
using UCharsetUtil::TTextEncoding;

namespace {

std::string Reason() {
    return std::strerror(errno);
}

[[noreturn]] void RaiseOpenError(const std::string& fileName) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + Reason());
}

// A read-only descriptor that closes itself.
class TReadFile {
public:
    explicit TReadFile(const std::string& fileName) : fd_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TReadFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // Up to `count` bytes from `offset`; fewer only at the end of the file.
    std::string ReadAt(std::uint64_t offset, std::size_t count) const {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int fd_;
};

// Lines split at CR LF, LF and CR; a final line break ends the last line.
std::vector<std::string> SplitLines(std::string_view text) {
    TStringList lines;
    lines.SetText(text);
    return lines.Items();
}

std::size_t CountLineBreaks(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++n;
    return n;
}

std::string JoinLines(const std::vector<std::string>& lines, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        out += lines[i];
        out += "\r\n";
    }
    return out;
}

// The mark itself, decoded in its own encoding or read as legacy text.
void DropDecodedBom(std::string& text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    else if (text.rfind("\xC3\xAF\xC2\xBB\xC2\xBF", 0) == 0)
        text.erase(0, 6);
}

// Up to `count` untrimmed lines from the start of the file, decoding only as
// much of it as they need.
std::vector<std::string> ReadLines(const std::string& fileName, std::int64_t count,
                                   const std::string& encodingName,
                                   std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) {
    TReadFile file(fileName);
    if (!file.IsOpen()) RaiseOpenError(fileName);
    if (count <= 0) return {};
    // A cut inside a character drops that character rather than showing a replacement.
    const bool cut = file.Size() > maxBytes;
    const std::uint64_t size = cut ? maxBytes : file.Size();
    std::string bytes = file.ReadAt(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 65536)));
    const bool autoDetect = encodingName.empty() || encodingName == "Auto Detect";
    const TTextEncoding encoding =
        autoDetect ? UCharsetUtil::DetectBytes(bytes) : UCharsetUtil::EncodingFromName(encodingName);
    for (bool whole = bytes.size() >= size;;) {
        std::size_t consumed = 0;
        std::string text = UCharsetUtil::Decode(bytes, encoding, whole && !cut ? nullptr : &consumed);
        if (whole || CountLineBreaks(text) >= static_cast<std::size_t>(count)) {
            DropDecodedBom(text);
            std::vector<std::string> lines = SplitLines(text);
            if (lines.size() > static_cast<std::size_t>(count)) lines.resize(static_cast<std::size_t>(count));
            return lines;
        }
        // Twice as much, up to the end of the file.
        const std::size_t more =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size - bytes.size()));
        const std::string next = file.ReadAt(bytes.size(), more);
        bytes += next;
        whole = next.size() < more || bytes.size() >= size;
    }
}

}  // namespace

void ReadFirstLines(const std::string& fileName, std::int64_t count, TStringList& list,
                    const std::string& encodingName, std::uint64_t maxBytes) {
    list.Clear();
    for (const std::string& line : ReadLines(fileName, count, encodingName, maxBytes))
        list.Add(UStringUtil::TrimRight(line));
}

std::string ReadFirstLine(const std::string& fileName) {
    std::vector<std::string> lines = ReadLines(fileName, 1, "");
    return lines.empty() ? std::string() : std::move(lines[0]);
}

std::string ReadHeadText(const std::string& fileName, std::int64_t n) {
    TStringList lines;
    ReadFirstLines(fileName, n, lines, DetectEncoding(fileName));
    return JoinLines(lines.Items());
}

std::string ReadTailText(const std::string& fileName, std::int64_t n) {
    return LastLines(ReadTailBytes(fileName, 1048576), n);
}

std::string ReadTailBytes(const std::string& fileName, std::int64_t maxBytes) {
    TReadFile file(fileName);
    if (!file.IsOpen() || maxBytes <= 0) return {};
    const std::uint64_t size = file.Size();
    const std::uint64_t count = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(maxBytes));
    std::string bytes = file.ReadAt(size - count, static_cast<std::size_t>(count));
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    // The cut may fall inside a character: start at the next whole one.
    std::size_t start = 0;
    if (count < size)
        while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
            ++start;
    return UCharsetUtil::Decode(std::string_view(bytes).substr(start), TTextEncoding::Utf8);
}

std::string LastLines(std::string_view text, std::int64_t n) {
    if (n <= 0) return std::string(text);
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() <= static_cast<std::size_t>(n)) return std::string(text);
    return JoinLines(lines, lines.size() - static_cast<std::size_t>(n));
}

std::string ReadTextHead(const std::string& fileName, std::int64_t maxChars) {
    if (maxChars <= 0) return {};
    TReadFile file(fileName);
    if (!file.IsOpen()) RaiseOpenError(fileName);
    // Four bytes per character at most, and one character more to cut behind.
    const std::uint64_t want = static_cast<std::uint64_t>(maxChars) * 4 + 4;
    const std::string bytes = file.ReadAt(0, static_cast<std::size_t>(std::min(want, file.Size())));
    const std::string text = JoinLines(SplitLines(UCharsetUtil::DecodeDetected(bytes)));
    return std::string(UUtf8::Left(text, static_cast<std::size_t>(maxChars)));
}

std::string GetFileSummary(const std::string& fileName, std::int64_t lineCount) {
    const std::string marker = "\r\n\r\n...\r\n\r\n\r\n";
    if (lineCount <= 2 && GetFileSize(fileName) > 100000) return ReadTextHead(fileName, 100000) + marker;
    if (lineCount > 100) return ReadHeadText(fileName, 80) + marker + ReadTailText(fileName, 20);
    return ReadHeadText(fileName, 100);
}

std::string TestWriteFile(const std::string& fileName) {
    // An existing file is opened for appending and closed again: it keeps its
    // content. One made only for the test goes again, so that the file's
    // writer finds nothing to keep as a backup.
    // Only a regular file is a file to write, and none is waited for: a FIFO would hold the
    // open until a reader came.
    const std::string notRegular = "Cannot create file \"" + fileName + "\". It is not a regular file";
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) {
        fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENXIO) return notRegular;  // a FIFO without a reader
    }
    if (fd < 0) return "Cannot create file \"" + fileName + "\". " + Reason();
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return notRegular;
    if (made) ::unlink(fileName.c_str());
    return {};
}

std::int64_t CountLines(const std::string& fileName) {
    return TTxtFileLineCounter::Count(fileName);
}

std::string SettledFileStamp(const std::string& fileName) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const std::int64_t changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    const std::int64_t tick = st.st_mtim.tv_nsec == 0 ? 2'000'000'000 : 1'000'000'000;
    if (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - changed <= tick) return {};
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(changed);
}

std::uint64_t GetFileSize(const std::string& fileName) {
    // The size is the file's own record: nothing is opened.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) RaiseOpenError(fileName);
    return static_cast<std::uint64_t>(st.st_size);
}

std::string FormatFileSize(const std::string& fileName) {
    return FormatByteCount(GetFileSize(fileName));
}

std::string FormatByteCount(std::uint64_t size, const TFormatSettings& fs) {
    if (size < 1024) return std::to_string(size) + " Bytes";
    char buffer[64];
    const double n = static_cast<double>(size);
    const char* unit;
    if (size < 1048576) {
        std::snprintf(buffer, sizeof buffer, "%3.3f", n / 1024);
        unit = " KB";
    } else if (size >= 1073741824) {
        std::snprintf(buffer, sizeof buffer, "%8.3f", n / 1073741824);
        unit = " GB";
    } else {
        std::snprintf(buffer, sizeof buffer, "%3.3f", n / 1048576);
        unit = " MB";
    }
    std::string text(buffer);
    for (char& c : text)
        if (c == '.') c = fs.DecimalSeparator;
    return text + unit;
}

std::string DetectEncoding(const std::string& fileName) {
    return UCharsetUtil::DetectFileEncoding(fileName);
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
    const std::size_t dot = path.find_last_of("./");
    return std::string(dot == std::string_view::npos || path[dot] != '.' ? std::string_view() : path.substr(dot));
}

std::string RemoveFileExt(std::string_view name) {
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string_view::npos || name[dot] != '.') return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string ExtractFileNameWithoutExt(std::string_view path) {
    return RemoveFileExt(ExtractFileName(path));
}

std::string ExtWithoutDot(std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return std::string(ext);
}

TDateTime GetFileModifiedTime(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return 0;
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    TDateParts parts;
    parts.Year = local.tm_year + 1900;
    parts.Month = local.tm_mon + 1;
    parts.Day = local.tm_mday;
    parts.Hour = local.tm_hour;
    parts.Minute = local.tm_min;
    parts.Second = std::min(local.tm_sec, 59);
    parts.MilliSecond = static_cast<int>(st.st_mtim.tv_nsec / 1000000);
    return EncodeDateTime(parts);
}

void AppendLine(std::string_view text, const std::string& fileName) {
    if (fileName.empty()) return;
    std::string line(text);
    line += "\r\n";
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (f == nullptr) throw EInOutError("Cannot open file \"" + fileName + "\". " + Reason());
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) throw EInOutError("Cannot write file \"" + fileName + "\". " + Reason());
}

void WriteTextFile(std::string_view text, const std::string& fileName) {
    if (fileName.empty()) return;
    std::string content(text);
    content += "\r\n";
    WriteFileAtomically(fileName, content);
}

std::string ReadTextFile(const std::string& fileName) {
    return JoinLines(SplitLines(UCharsetUtil::DecodeDetected(ReadFileBytes(fileName))));
}

void ForceDirectories(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::create_directories(path, ec);
}

std::string ReadFileBytes(const std::string& fileName) {
    TReadFile file(fileName);
    if (!file.IsOpen()) RaiseOpenError(fileName);
    // One byte past the size tells a file that grew while being read, whose rest is taken as well;
    // a buffer for it only then.
    const auto size = static_cast<std::size_t>(file.Size());
    std::string bytes = file.ReadAt(0, size + 1);
    if (bytes.size() > size)
        for (std::string more; !(more = file.ReadAt(bytes.size(), 65536)).empty();) bytes += more;
    return bytes;
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes, unsigned newFileMode) {
    TSafeFileStream stream(fileName, newFileMode);
    stream.Write(bytes);
    stream.Commit();
}

}  // namespace qm::UFileUtil
