#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UStringList.h"

namespace qm::UFileUtil {

// Files without a byte-order mark are read as UTF-8 when their bytes are
// valid UTF-8, else in the legacy code page; files written here are UTF-8,
// the system's code page. Sizes and positions are 64-bit.

// Up to `count` lines from the start, each without trailing blanks and control
// characters. The encoding is named ("Ansi", "UTF-8", "Unicode", "Unicode Big
// Endian"); empty or "Auto Detect" takes it from the file. Reads at most
// maxBytes of the file: a line longer than that comes cut. Raises EFOpenError.
void ReadFirstLines(const std::string& fileName, std::int64_t count, TStringList& list,
                    const std::string& encodingName = "",
                    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());
// The first line, untrimmed.
std::string ReadFirstLine(const std::string& fileName);
// The first n lines, each followed by CR LF.
std::string ReadHeadText(const std::string& fileName, std::int64_t n);
// The last n lines of the last MiB of the file.
std::string ReadTailText(const std::string& fileName, std::int64_t n);
// The last min(size, maxBytes) bytes as text, ending at a zero byte; empty
// when the file is missing or cannot be opened.
std::string ReadTailBytes(const std::string& fileName, std::int64_t maxBytes);
// The last n lines, each followed by CR LF; the text unchanged for n = 0 or
// when it has at most n lines.
std::string LastLines(std::string_view text, std::int64_t n);
// ReadTextFile cut to its first maxChars characters; reads only that much.
std::string ReadTextHead(const std::string& fileName, std::int64_t maxChars);
// The text shown in logs for an input file of lineCount lines.
std::string GetFileSummary(const std::string& fileName, std::int64_t lineCount);
// Checks that the file can be written without changing an existing one (a
// missing one is created and removed again). Empty on success, else the error
// message.
std::string TestWriteFile(const std::string& fileName);
// The number of lines as TBlockTextReader delivers them (TTxtFileLineCounter).
std::int64_t CountLines(const std::string& fileName);
// Raises EFOpenError for a missing file.
std::uint64_t GetFileSize(const std::string& fileName);
// Device, inode, size and modification time of a regular file, as text, when they tell its
// content apart from any later one: the last change lies more than a timestamp tick in the
// past (one second; two for times without nanoseconds). Empty otherwise, or when it is missing.
std::string SettledFileStamp(const std::string& fileName);
// "1023 Bytes", "1.500 KB", "   1.500 GB" with the user's decimal separator.
std::string FormatFileSize(const std::string& fileName);
std::string FormatByteCount(std::uint64_t size, const TFormatSettings& fs = FormatSettings());
// The name of the byte-order mark, else the guess ("UTF-8" unless zero bytes
// show UTF-16). Raises EFOpenError.
std::string DetectEncoding(const std::string& fileName);
// A path split at its last "/": the folder with that slash ("" when there is none), the folder
// without it, and the name after it.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileDir(std::string_view path);
std::string ExtractFileName(std::string_view path);
// The name's extension with its dot ("" when the name after the last "/" has no dot).
std::string ExtractFileExt(std::string_view path);
// Without the trailing extension ("a.txt.b.txt" gives "a.txt.b").
std::string RemoveFileExt(std::string_view name);
// The file name after the last "/", without its extension.
std::string ExtractFileNameWithoutExt(std::string_view path);
std::string ExtWithoutDot(std::string_view ext);
// The last-write time in local time; 0 when the file cannot be read.
TDateTime GetFileModifiedTime(const std::string& fileName);
// Appends the text and CR LF (creating the file); nothing for an empty name.
// Raises EInOutError.
void AppendLine(std::string_view text, const std::string& fileName);
// Replaces the content with the text and CR LF; nothing for an empty name.
// Raises EInOutError; a failed write leaves the old file in place.
void WriteTextFile(std::string_view text, const std::string& fileName);
// The whole file, every line followed by CR LF. Raises EFOpenError.
std::string ReadTextFile(const std::string& fileName);
// Creates every missing folder of the path; failures are ignored.
void ForceDirectories(const std::string& path);

// The whole file as bytes. Raises EFOpenError.
std::string ReadFileBytes(const std::string& fileName);
// Replaces the file's content through a temporary file beside it that is
// renamed into place, so that a failure never leaves a truncated file. An
// existing file keeps its permissions; a new one gets newFileMode (less the
// umask). Raises EInOutError.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes, unsigned newFileMode = 0666);

}  // namespace qm::UFileUtil
