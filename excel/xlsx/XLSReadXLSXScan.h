#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xlsx/package/xgdPXML.h"

namespace qm {

namespace xlsx {
class TCT_Cell;
class TXGDBase;
class TXGDDocXLSX;
class TCT_RElt;
}  // namespace xlsx

// A cell in its simplest form: no attributes but r, s and t, t absent, "n" or "s", no child but
// a value, nothing to decode in any of them; or t "inlineStr" and one text, in V, as writers
// that keep no shared strings write it (valid UTF-8, no reference, no CR). The spans point into
// the row as it stands.
struct TXLSPlainCell {
    std::string_view R, S, T, V;
    bool Inline = false;
};

// Reads the rows of a worksheet part's sheetData straight from the parser's buffer, in place of
// the element events, which cost an attribute list and a handful of strings per tag. Each row
// is scanned whole first; then its row and cell objects are filled and their read events run
// exactly as the events would have done it, unknown attributes reported alike. A row holding
// anything else (an unknown element, a comment inside a value, a processing instruction, tag
// syntax out of the ordinary, a row cut off by the end of the part) is left to the events, so
// objects, texts and reports never differ; the rows after it are scanned again.
//
// With FillAsideFrom set, a long sheet's rows from that many on are filled on a thread of its
// own while the parser's thread scans the next: the rows are copied out of the parser's buffer
// in blocks. Their events run there, in order, and before the events of anything the scanner
// leaves to the parser. Finish must then be called after the part's read, also when it failed.
class TXLSCellScanner : public TXgdContentReader {
public:
    // Reads for the document's reader from now on; stops when destroyed.
    explicit TXLSCellScanner(xlsx::TXGDDocXLSX& doc);
    ~TXLSCellScanner() override;
    TXLSCellScanner(const TXLSCellScanner&) = delete;
    TXLSCellScanner& operator=(const TXLSCellScanner&) = delete;

    bool Wants() override;
    std::size_t Take(char* bytes, std::size_t size, bool eof, bool& more, bool& done) override;

    // Takes a plain cell in place of its objects and events; false leaves it to them.
    std::function<bool(const TXLSPlainCell& cell)> OnPlainCell;
    // The cell's object as the events fill it for a plain cell.
    static void FillCell(const TXLSPlainCell& plain, xlsx::TCT_Cell& cell);

    // Rows scanned before the filling moves to a thread of its own; 0: never.
    std::size_t FillAsideFrom = 0;
    // What the sheet reads set FillAsideFrom to; the tests compare both ways.
    static inline std::size_t DefaultFillAsideFrom = 2048;
    // Fills the rows still held and ends the filling thread. Raises what filling a row raised:
    // it happened before whatever the part's read raised after it.
    void Finish();

private:
    enum class TScan { Ok, More, GiveUp };
    enum class TOp : std::uint8_t {
        Row,        // a row's start tag
        Cell,       // a cell's start tag
        Value,      // a value's text (its attributes fall to the cell)
        Formula,    // a formula's start tag and text
        Inline,     // an inline string's start tag
        InlineText, // its text element
        Run,        // a run of it
        RunText,    // the run's text
        RunProps,   // the run's properties
        Prop,       // one property element in them
        Attribute,  // an attribute of the element opened last
        CellEnd,
        RowEnd,
        Plain       // a plain cell, read whole: plains_[Off]
    };
    // One thing found in the row, in file order: spans are offsets from the row's start.
    struct TStep {
        TOp Op;
        bool Empty = false;  // an empty-element tag
        bool Cdata = false;  // the text holds a CDATA section
        std::uint32_t Off = 0, Len = 0;        // the text, the attribute name or the tag name
        std::uint32_t ValOff = 0, ValLen = 0;  // the attribute value
    };
    struct TTag {
        std::size_t NameStart = 0, NameLen = 0, Colon = 0;
        bool Prefixed = false;
        bool Empty = false;
        std::size_t AttrFrom = 0;  // attrs_ of this tag: from here to the end
    };
    struct TAttr {
        std::size_t NameStart, NameLen, ValueStart, ValueLen;
    };

    // The row starting at b[0] ('<'), scanned into steps_; len is its length.
    TScan ScanRow(const char* b, std::size_t n, std::size_t& len);
    TScan ScanCell(const char* b, std::size_t n, std::size_t& i, const TTag& tag);
    // The content of an inline string, or of one of its runs.
    TScan ScanRich(const char* b, std::size_t n, std::size_t& i, bool run);
    TScan ScanRunProps(const char* b, std::size_t n, std::size_t& i);
    // The start tag at b[i] ('<'): its name and attributes; i moves past its '>'.
    TScan ScanStartTag(const char* b, std::size_t n, std::size_t& i, TTag& tag);
    // The end tag at b[i] ('<'); its name is not checked, as the events do not check it.
    TScan ScanEndTag(const char* b, std::size_t n, std::size_t& i);
    // Passes text (CDATA sections in it too) and comments up to the next tag: i at its '<'.
    TScan SkipToTag(const char* b, std::size_t n, std::size_t& i, bool& cdata, bool comments);
    // A text element's text and its end tag; the step gets the text's span.
    TScan ScanText(const char* b, std::size_t n, std::size_t& i, TStep& step);
    // The child of the current element after a '<': a start tag (false for an end tag).
    TScan NextChild(const char* b, std::size_t n, std::size_t& i, TTag& tag, bool& end);
    void AddStep(TOp op, const TTag& tag);
    // The attributes of the tag scanned last.
    void AddAttributes();
    // The tag's local name when it has none or the main prefix of the part; empty otherwise.
    std::string_view MainName(const char* b, const TTag& tag) const;

    // A plain cell's spans, offsets from the row's start; kAbsent for an attribute not there.
    struct TPlainSpans {
        std::uint32_t R = 0, RLen = 0, S = kAbsent, SLen = 0, T = kAbsent, TLen = 0, V = kAbsent, VLen = 0;
        bool Inline = false;
    };
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    // The cell at b[i] ('<', 'c') when it is plain and written in the usual way (no blanks
    // between its tags, its value's tag without attributes): a Plain step; i moves past it.
    // GiveUp leaves the cell to ScanCell.
    TScan ScanPlainCell(const char* b, std::size_t n, std::size_t& i);

    // Fills the objects from the row's steps (plains_ of the same block) and runs their events;
    // the row's bytes may be changed.
    void Emit(char* b, const TStep* first, const TStep* last, const std::vector<TPlainSpans>& plains);
    void SetAttribute(xlsx::TXGDBase& element, char* b, const TStep& step);
    std::string_view Text(char* b, const TStep& step);

    // Rows scanned for the filling thread, their bytes copied into a block of rows.
    struct TRowAt {
        std::size_t Off;       // in the parser's buffer until copied, then in Bytes
        std::size_t StepEnd;   // the row's steps end here; they start where the row before ends
    };
    struct TBlock {
        std::vector<char> Bytes;
        std::vector<TStep> Steps;
        std::vector<TPlainSpans> Plains;
        std::vector<TRowAt> Rows;
    };
    class TFiller;
    // Copies the rows scanned in the parser's buffer since the last copy into the block.
    void CopyRows(const char* bytes);
    // Hands the block of rows to the filling thread (all of it: with wait, and waits until it
    // is filled). Raises what filling a row raised.
    void HandRows(bool wait);
    void FillBlock(TBlock& block);

    // Read by the filling thread (fallback_ written too): apart from what the scanning thread
    // writes row after row, which would otherwise take their cache line away from it. The
    // alignment also rounds the scanner up to whole lines.
    xlsx::TXGDDocXLSX& doc_;
    std::string fallback_;

public:
    // Rows read here and rows left to the events.
    alignas(64) int64_t RowsScanned = 0;
    int64_t RowsLeft = 0;

private:
    // The block being scanned: with the filling thread, the rows of several scans.
    std::vector<TStep> steps_;
    std::vector<TAttr> attrs_;
    std::vector<TPlainSpans> plains_;
    std::vector<char> bytes_;
    std::vector<TRowAt> rows_;
    std::size_t copiedRows_ = 0;  // rows_ from here are in the parser's buffer, up to rowsEnd_
    std::size_t rowsEnd_ = 0;
    std::unique_ptr<TBlock> spare_;
    std::unique_ptr<TFiller> filler_;
};

}  // namespace qm
