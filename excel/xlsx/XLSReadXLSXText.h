#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "excel/xlsx/package/xgdPXML.h"

namespace qm {

namespace xlsx {
class TXGDDocXLSX;
}  // namespace xlsx

// Reads the text of a shared-strings item (<si><t>...</t>) whose end is not in the parser's
// buffer in bounded steps straight into the item, so that a text of many MiB is never held
// whole in the buffer beside the item. Short texts and everything else are left to the element
// events. The item ends as the events leave it: the same text (line ends, references, CDATA
// sections and the texts after comments decoded alike, invalid UTF-8 replaced piece by piece
// alike, a text cut off by the end of the part kept), and where the text is followed by anything
// but its end tag the events go on from there as if they had read its start tag themselves.
class TXLSSharedTextReader : public TXgdContentReader {
public:
    // Reads for the document's reader from now on; stops when destroyed.
    explicit TXLSSharedTextReader(xlsx::TXGDDocXLSX& doc);
    ~TXLSSharedTextReader() override;
    TXLSSharedTextReader(const TXLSSharedTextReader&) = delete;
    TXLSSharedTextReader& operator=(const TXLSSharedTextReader&) = delete;

    bool Wants() override;
    std::size_t Take(char* bytes, std::size_t size, bool eof, bool& more, bool& done) override;

    // A text is read here once this many of its bytes are in the buffer without its end (the
    // fuzzer lowers it, so that small inputs take every road).
    static constexpr std::size_t DefaultTakeFrom = 16 << 10;
    std::size_t TakeFrom = DefaultTakeFrom;
    // The texts read here.
    int64_t TextsTaken = 0;

private:
    enum class TState { Idle, Text, Cdata, Comment };
    // At the item's next child: takes a long text's start tag and goes on with its text.
    std::size_t Start(char* bytes, std::size_t size, bool eof, bool& more, bool& done);
    std::size_t Continue(char* bytes, std::size_t size, bool eof, bool& more, bool& done);
    // Decodes plain text [p, p + n) in place and appends it.
    void AppendPlain(char* p, std::size_t n);
    // Appends the content [p, p + n) of a CDATA section, its line ends normalised in place.
    void AppendCdata(char* p, std::size_t n);
    // Checks the UTF-8 of what was appended since the last check, up to a character that the
    // next bytes may still complete unless the piece ends (`whole`), and replaces invalid
    // sequences as the parser does.
    void CheckUtf8(bool whole);
    // Counts bytes consumed against the parser's limit on one construct.
    std::size_t Consumed(std::size_t n);

    xlsx::TXGDDocXLSX& doc_;
    std::string* text_ = nullptr;
    TState state_ = TState::Idle;
    std::string before_;       // what the item held before its text element
    std::size_t pieceStart_ = 0;  // where the piece of text after the last comment starts
    bool firstPiece_ = true;      // no comment yet
    std::size_t checked_ = 0;  // bytes of the text whose UTF-8 is checked
    std::size_t read_ = 0;     // bytes of the element read so far
    std::string fallback_;
};

}  // namespace qm
