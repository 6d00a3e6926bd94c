#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UCharsetUtil.h"

namespace qm {

// Delivers the lines of a text file one at a time, decoding it block by block
// so that a file of any size needs only a few blocks of memory. Lines end at
// CR LF, LF or a lone CR; a break at the very end adds no empty line. A block
// never splits a character, and a line that crosses blocks comes back whole.
class TBlockTextReader {
public:
    // What ended a line; None for the last line of a file that ends without a break.
    enum class TLineBreak : std::uint8_t { None, LF, CRLF, CR };

    static constexpr std::int64_t DefaultBlockSize = 4194304;
    // Files up to this size can still be read after CloseFile.
    static constexpr std::int64_t DefaultMemoryLimit = 104857599;

    explicit TBlockTextReader(std::int64_t blockSize = DefaultBlockSize,
                              std::int64_t memoryLimit = DefaultMemoryLimit);
    ~TBlockTextReader();
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;

    // Reads the byte-order mark and sets the encoding "Auto Detect". Raises
    // EFOpenError when the file cannot be opened.
    void Open(const std::string& fileName);
    // "UTF-8", "Unicode" (UTF-16 LE), "Unicode Big Endian", in any letter case;
    // empty or "Auto Detect" takes the byte-order mark's; any other name reads
    // the legacy code page.
    void SetEncoding(const std::string& name);
    // UTF-8 that holds an invalid byte: with the fallback (an encoding that
    // was detected) the file reads in the legacy code page from that block
    // on; without it (UTF-8 named by the user) each invalid byte becomes
    // U+FFFD, with a warning naming its line.
    void SetLegacyFallback(bool fallback) { legacyFallback_ = fallback; }
    // The byte offset where reading starts; resets the reader.
    void SetStartPosition(std::uint64_t position);
    // Back to the start position, with no line read.
    void Reset();
    // True while a line remains. May read ahead, so it is not const; the
    // current line stays valid.
    bool HasMore();
    // Makes the next line current (empty when none is left).
    void ReadLine();
    // Closes the file. A file up to the memory limit is copied into memory
    // first and can still be read; reading a larger one then raises EInOutError.
    void CloseFile();

    // Valid until the next ReadLine, Reset or Open.
    std::string_view CurrentLine() const { return current_; }
    // The break that ended the current line, as it stands in the file.
    TLineBreak CurrentBreak() const { return currentBreak_; }
    static std::string_view BreakText(TLineBreak lineBreak) {
        constexpr std::string_view texts[] = {"", "\n", "\r\n", "\r"};
        return texts[static_cast<std::size_t>(lineBreak)];
    }
    // The caller is done with the current line: the next block read need not keep a copy of it
    // (a line of 100 MB would be held twice), and once the file is read through its text goes.
    void ReleaseCurrentLine();
    // Lines delivered since opening or the last reset: the 1-based number of
    // the current line.
    std::int64_t LinesRead() const { return linesRead_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& EncodingName() const { return encodingName_; }
    // The decoder that EncodingName chose (names compare without case).
    UCharsetUtil::TTextEncoding Encoding() const { return encoding_; }
    const UCharsetUtil::TBytes& Bom() const { return bom_; }
    std::uint64_t FileSize() const { return size_; }
    std::uint64_t StartPosition() const { return start_; }
    // The lines of the whole file, counted through the open handle (TTxtFileLineCounter), so
    // the file is not opened again; -1 when no file is open.
    std::int64_t CountFileLines() const;
    // The mark's encoding, else the guess from the first four bytes (UCharsetUtil::
    // DetectHeadEncoding), read through the open handle.
    std::string DetectedEncodingName() const;
    // Up to count bytes of the file as they stand from offset, through the open
    // handle or the copy in memory; fewer only at the end. Raises EInOutError.
    std::size_t ReadRaw(std::uint64_t offset, char* dest, std::size_t count);

private:
    // raw_ as UTF-8 with each invalid byte as U+FFFD; keep: bytes of text held before it.
    std::string ReplaceInvalidUtf8(std::size_t keep);
    // Reads blocks until a line is ready or the file is done.
    void FillLines();
    // Decodes the next block behind the unfinished line kept from the last one.
    void ReadBlock();
    void SplitLines(std::size_t scanFrom, bool final);
    void AddLine(std::size_t begin, std::size_t end, TLineBreak lineBreak);
    // Copies the current line out of the block text before that changes.
    void KeepCurrentLine();
    // Makes room for `extra` more bytes of text behind the first `keep`: the buffer fits
    // them, it is not doubled, and one that a long line made big shrinks again.
    char* GrowText(std::size_t keep, std::size_t extra);
    void ResizeText(std::size_t capacity);
    void AppendText(std::size_t keep, std::string_view decoded);

    std::int64_t blockSize_;
    std::int64_t memoryLimit_;
    std::string fileName_;
    std::string encodingName_;
    UCharsetUtil::TBytes bom_;
    UCharsetUtil::TTextEncoding encoding_ = UCharsetUtil::TTextEncoding::Ansi;
    bool legacyFallback_ = true;
    int invalidWarnings_ = 0;

    int fd_ = -1;
    std::unique_ptr<char[]> memory_;  // the whole file, once a small one is closed
    bool inMemory_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t pos_ = 0;  // next byte to decode
    bool ended_ = true;      // every byte decoded and cut into lines

    // Decoded text: the unfinished line carried from the last block, then the
    // new block. Lines are views into it.
    struct TFree {
        void operator()(char* p) const;
    };
    // From malloc: realloc moves a big buffer by remapping its pages, not by copying them.
    std::unique_ptr<char, TFree> text_;
    std::size_t textSize_ = 0;
    std::size_t textCapacity_ = 0;
    std::size_t tail_ = 0;  // start of the text not yet cut into lines
    std::string raw_;       // undecoded bytes of the encodings that need a converter
    std::vector<std::string_view> lines_;
    std::vector<TLineBreak> breaks_;  // the break after each of lines_
    std::size_t next_ = 0;

    std::string_view current_;
    TLineBreak currentBreak_ = TLineBreak::None;
    std::string keptLine_;
    bool firstLine_ = true;
    std::int64_t linesRead_ = 0;
};

}  // namespace qm
