#include "excel/xlsx/XLSReadXLSXText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "excel/xlsx/XLSReadXLSXBytes.h"
#include "excel/xlsx/package/xgdPXMLUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kEndTag = "</t>";
// The parser looks this far past a '&' for the ';' of a reference.
constexpr std::size_t kReferenceReach = 33;

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr auto FindByte = XLSFindByte;
constexpr auto FindText = XLSFindText;

// The bytes are the start of `what` cut off by the end of the buffer.
inline bool CutOff(std::string_view bytes, std::string_view what) {
    return bytes.size() < what.size() && what.substr(0, bytes.size()) == bytes;
}

// Where plain text [from, n) may be cut so that no reference loses the bytes that would end it:
// before the first '&' near the end that has no ';' after it.
std::size_t ReferenceCut(const char* b, std::size_t from, std::size_t n) {
    for (std::size_t a = std::max(from, n > kReferenceReach ? n - kReferenceReach : 0); a < n; ++a) {
        if (b[a] == '&' && FindByte(b, a + 1, n, ';') == n) return a;
    }
    return n;
}

// The end of the text's last character that is whole: a sequence that more bytes may complete
// stays behind it.
std::size_t WholeEnd(const std::string& t) {
    for (std::size_t k = 1; k <= 3 && k <= t.size(); ++k) {
        const auto b = static_cast<unsigned char>(t[t.size() - k]);
        if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte
        const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return want > k ? t.size() - k : t.size();
    }
    return t.size();
}

}  // namespace

TXLSSharedTextReader::TXLSSharedTextReader(xlsx::TXGDDocXLSX& doc) : doc_(doc) {
    doc_.Reader.Content = this;
}

TXLSSharedTextReader::~TXLSSharedTextReader() {
    if (doc_.Reader.Content == this) doc_.Reader.Content = nullptr;
}

bool TXLSSharedTextReader::Wants() {
    // Asked after an event: the events have the element.
    state_ = TState::Idle;
    return doc_.Reader.Current() == &doc_.GetSst().si;
}

std::size_t TXLSSharedTextReader::Take(char* bytes, std::size_t size, bool eof, bool& more, bool& done) {
    if (state_ == TState::Idle) return Start(bytes, size, eof, more, done);
    return Continue(bytes, size, eof, more, done);
}

std::size_t TXLSSharedTextReader::Start(char* bytes, std::size_t size, bool eof, bool& more, bool& done) {
    // Text between the item's children is dropped, by the events too.
    const std::size_t at = FindByte(bytes, 0, size, '<');
    if (at == size) {
        done = true;
        return 0;
    }
    const char* b = bytes + at;
    const std::size_t n = size - at;
    // "<t>" or "<t" and attributes, which the item ignores.
    if (n < 3) {
        (eof ? done : more) = true;
        return 0;
    }
    if (b[1] != 't' || (b[2] != '>' && !IsSpace(b[2]))) {
        done = true;
        return 0;
    }
    std::size_t i = 2;
    bool empty = false;
    for (; i < n && b[i] != '>'; ++i) {
        if (b[i] == '"' || b[i] == '\'') {
            i = FindByte(b, i + 1, n, b[i]);
            if (i == n) break;
        } else if (b[i] == '/') {
            empty = true;
        }
    }
    if (i == n) {
        // A start tag this long is the events' to read.
        (eof || n >= TakeFrom ? done : more) = true;
        return 0;
    }
    const std::size_t textStart = i + 1;
    // Where the text ends, if that is in the buffer: at a '<' that opens no CDATA section.
    bool ends = false;
    for (std::size_t j = textStart;;) {
        j = FindByte(b, j, n, '<');
        if (j == n) break;
        const std::string_view rest(b + j, n - j);
        if (rest.starts_with(kCdataOpen)) {
            j = FindText(b, j + kCdataOpen.size(), n, "]]>");
            if (j == n) break;
            j += 3;
            continue;
        }
        ends = !CutOff(rest, kCdataOpen);
        break;
    }
    // An empty element, a text that ends in the buffer or with the part: the events read it.
    if (empty || eof || ends) {
        done = true;
        return 0;
    }
    if (n - textStart < TakeFrom) {
        more = true;
        return 0;
    }
    text_ = &doc_.GetSst().si.Text;
    before_ = std::move(*text_);
    text_->clear();
    pieceStart_ = 0;
    firstPiece_ = true;
    checked_ = 0;
    read_ = 0;
    state_ = TState::Text;
    ++TextsTaken;
    Consumed(textStart);
    return at + textStart + Continue(bytes + at + textStart, n - textStart, eof, more, done);
}

std::size_t TXLSSharedTextReader::Continue(char* bytes, std::size_t size, bool eof, bool& more, bool& done) {
    std::size_t i = 0;
    for (;;) {
        if (state_ == TState::Cdata || state_ == TState::Comment) {
            const std::string_view close = state_ == TState::Cdata ? "]]>" : "-->";
            const std::size_t at = FindText(bytes, i, size, close);
            if (at == size) {
                if (eof) {
                    // The parser fails before it hands on this piece of text: the item keeps what
                    // it held before the text element, or the pieces before this one.
                    if (state_ == TState::Cdata && firstPiece_) *text_ = std::move(before_);
                    if (state_ == TState::Cdata && !firstPiece_) text_->resize(pieceStart_);
                    throw Exception("Unexcpected end of file in XML");
                }
                // Two bytes that may begin the close stay behind, and a CR that an LF may follow.
                std::size_t cut = std::max(i, size - std::min<std::size_t>(size, 2));
                if (cut > i && bytes[cut - 1] == '\r') --cut;
                if (state_ == TState::Cdata) AppendCdata(bytes + i, cut - i);
                CheckUtf8(false);
                more = true;
                return Consumed(cut);
            }
            // A CDATA section's content as it stands; after a comment, a new piece of text.
            if (state_ == TState::Cdata) {
                AppendCdata(bytes + i, at - i);
            } else {
                pieceStart_ = text_->size();
            }
            i = at + close.size();
            state_ = TState::Text;
            continue;
        }
        const std::size_t lt = FindByte(bytes, i, size, '<');
        if (lt == size) {
            if (eof) {
                // The text ends with the part.
                AppendPlain(bytes + i, size - i);
                CheckUtf8(true);
                state_ = TState::Idle;
                done = true;
                return Consumed(size);
            }
            std::size_t cut = ReferenceCut(bytes, i, size);
            if (cut > i && bytes[cut - 1] == '\r') --cut;
            AppendPlain(bytes + i, cut - i);
            CheckUtf8(false);
            more = true;
            return Consumed(cut);
        }
        AppendPlain(bytes + i, lt - i);
        i = lt;
        const std::string_view rest(bytes + i, size - i);
        if (rest.starts_with(kCdataOpen)) {
            i += kCdataOpen.size();
            state_ = TState::Cdata;
            continue;
        }
        if (!eof && (CutOff(rest, kCdataOpen) || CutOff(rest, kCommentOpen) || CutOff(rest, kEndTag))) {
            CheckUtf8(false);
            more = true;
            return Consumed(i);
        }
        // The piece of text ends here.
        CheckUtf8(true);
        if (rest.starts_with(kCommentOpen)) {
            i += kCommentOpen.size();
            state_ = TState::Comment;
            firstPiece_ = false;
            continue;
        }
        state_ = TState::Idle;
        done = true;
        if (rest.starts_with(kEndTag)) return Consumed(i + kEndTag.size());
        // Anything else inside the text element: the events read on from it, as after its start tag.
        doc_.Reader.Enter(&doc_.GetSst().si);
        doc_.Reader.ContinueText(*text_);
        return Consumed(i);
    }
}

void TXLSSharedTextReader::AppendPlain(char* p, std::size_t n) {
    text_->append(p, XgdDecodeReferences(p, n));
}

void TXLSSharedTextReader::AppendCdata(char* p, std::size_t n) {
    text_->append(p, XgdNormaliseLineEnds(p, n));
}

void TXLSSharedTextReader::CheckUtf8(bool whole) {
    std::string& t = *text_;
    const std::size_t end = whole ? t.size() : WholeEnd(t);
    if (end <= checked_) return;
    const std::string_view part(t.data() + checked_, end - checked_);
    if (UUtf8::IsValid(part)) {
        checked_ = end;
        return;
    }
    fallback_.clear();
    for (std::size_t pos = 0; pos < part.size();) UUtf8::Append(fallback_, UUtf8::Decode(part, pos));
    t.replace(checked_, end - checked_, fallback_);
    checked_ += fallback_.size();
    std::string().swap(fallback_);
}

std::size_t TXLSSharedTextReader::Consumed(std::size_t n) {
    read_ += n;
    if (read_ > TXgdReadXML::MaxConstructSize)
        throw Exception("XML tag or text longer than " + std::to_string(TXgdReadXML::MaxConstructSize) + " bytes");
    return n;
}

}  // namespace qm
