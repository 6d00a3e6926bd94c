#include "excel/xlsx/XLSReadXLSXScan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "excel/xlsx/XLSReadXLSXBytes.h"
#include "excel/xlsx/package/xgdPXMLUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "foundation/UCancel.h"
#include "foundation/ULogger.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Rows longer than this are left to the events, which hold one tag or text at a time.
constexpr std::size_t kMaxRowBytes = 4u << 20;
// Levels a row can open below the sheet data (row, cell, inline string, run, properties, one).
constexpr std::size_t kRowDepth = 8;

constexpr std::string_view kCdataOpen = "<![CDATA[";

// A block of rows handed to the filling thread: enough rows that handing it costs little
// beside filling them, few enough that a handful in flight stays small.
constexpr std::size_t kBlockRows = 256;
constexpr std::size_t kBlockBytes = 128u << 10;
constexpr std::size_t kBlocksQueued = 3;

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes of the names this reader takes; any other byte in a name leaves the row to the events.
constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
    t['_'] = t['-'] = t['.'] = t[':'] = true;
    for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = true;
    return t;
}();

// Bytes a plain cell's attribute value or value text cannot hold: the decoding would change
// them ('&', CR, non-ASCII) or they end nothing the plain road knows ('<').
constexpr std::array<bool, 256> kPlainStops = [] {
    std::array<bool, 256> t{};
    t['&'] = t['<'] = t['\r'] = true;
    for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = true;
    return t;
}();

inline bool IsNameByte(char c) {
    return kNameBytes[static_cast<unsigned char>(c)];
}

constexpr auto FindByte = XLSFindByte;
constexpr auto FindText = XLSFindText;

}  // namespace

// The thread that fills the rows of the blocks handed to it, in order. It logs where the
// scanner's thread logs, and stops with it. After a failure it passes the blocks over.
class TXLSCellScanner::TFiller {
public:
    explicit TFiller(TXLSCellScanner& scanner)
        : scanner_(scanner), sink_(TLogger::ThreadSink()), cancel_(UCancel::Current()) {
        thread_ = std::thread([this] { Run(); });
    }

    ~TFiller() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Queues the block, waiting while enough are queued, and gives back a cleared one.
    void Hand(std::unique_ptr<TBlock>& block) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kBlocksQueued || failure_; });
        queue_.push_back(std::move(block));
        if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        changed_.notify_all();
        if (!block) block = std::make_unique<TBlock>();
    }

    // Waits until every block handed over is filled; raises what filling one raised.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
        if (failure_) std::rethrow_exception(failure_);
    }

    bool Failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_ != nullptr;
    }

private:
    void Run() {
        TLogger::SetThreadSink(sink_);
        UCancel::TScope scope(cancel_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) break;
            std::unique_ptr<TBlock> block = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            const bool failed = failure_ != nullptr;
            lock.unlock();
            std::exception_ptr failure;
            if (!failed) {
                try {
                    scanner_.FillBlock(*block);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            block->Bytes.clear();
            block->Steps.clear();
            block->Plains.clear();
            block->Rows.clear();
            lock.lock();
            if (failure) failure_ = failure;
            spare_.push_back(std::move(block));
            busy_ = false;
            changed_.notify_all();
        }
        lock.unlock();
        TLogger::SetThreadSink(nullptr);
    }

    TXLSCellScanner& scanner_;
    TLogSink* const sink_;
    const std::atomic<bool>* const cancel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<TBlock>> queue_;
    std::vector<std::unique_ptr<TBlock>> spare_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

TXLSCellScanner::TXLSCellScanner(xlsx::TXGDDocXLSX& doc) : doc_(doc) {
    doc_.Reader.Content = this;
}

TXLSCellScanner::~TXLSCellScanner() {
    filler_.reset();
    if (doc_.Reader.Content == this) doc_.Reader.Content = nullptr;
}

bool TXLSCellScanner::Wants() {
    const xlsx::TXGDReader& reader = doc_.Reader;
    return reader.Current() == &doc_.GetWorksheet().sheetData && reader.Depth() + kRowDepth < TXGDReader::MaxDepth;
}

std::size_t TXLSCellScanner::Take(char* bytes, std::size_t size, bool eof, bool& more, bool& done) {
    // A row the filling thread failed on ends the read where the row ended it.
    if (filler_ && filler_->Failed()) HandRows(true);
    std::size_t at = 0;
    // The parser's bytes change once handed back: the rows scanned in them are copied first, and
    // filled before the parser reads anything the scanner leaves to it.
    const auto handBack = [&](bool toParser) {
        if (!filler_) return;
        CopyRows(bytes);
        if (toParser) HandRows(true);
    };
    for (;;) {
        // Text and comments between rows belong to nobody, as with the events.
        std::size_t i = at;
        bool cdata = false;
        TScan scan = SkipToTag(bytes, size, i, cdata, true);
        if (scan == TScan::Ok && bytes[i + 1] == '/') {
            // The end of the sheet data, or of whatever the events opened in it.
            done = true;
            handBack(true);
            return i;
        }
        std::size_t len = 0;
        const std::size_t stepsBefore = steps_.size(), plainsBefore = plains_.size();
        if (scan == TScan::Ok) {
            at = i;
            scan = ScanRow(bytes + at, size - at, len);
        }
        if (scan != TScan::Ok) {
            steps_.resize(stepsBefore);
            plains_.resize(plainsBefore);
        }
        if (scan == TScan::More && !eof && size - at <= kMaxRowBytes) {
            more = true;
            handBack(false);
            return at;
        }
        if (scan != TScan::Ok) {
            ++RowsLeft;
            done = true;
            handBack(true);
            return at;
        }
        ++RowsScanned;
        if (filler_) {
            rows_.push_back({at, steps_.size()});
            rowsEnd_ = at + len;
            if (rows_.size() >= kBlockRows || bytes_.size() + rowsEnd_ - rows_[copiedRows_].Off >= kBlockBytes) {
                CopyRows(bytes);
                HandRows(false);
            }
        } else {
            Emit(bytes + at, steps_.data(), steps_.data() + steps_.size(), plains_);
            steps_.clear();
            plains_.clear();
            if (FillAsideFrom != 0 && static_cast<std::size_t>(RowsScanned) >= FillAsideFrom) {
                try {
                    filler_ = std::make_unique<TFiller>(*this);
                } catch (const std::system_error&) {
                    // No thread to be had: the rows are filled here.
                    FillAsideFrom = 0;
                }
            }
        }
        at += len;
    }
}

void TXLSCellScanner::CopyRows(const char* bytes) {
    if (copiedRows_ == rows_.size()) return;
    const std::size_t from = rows_[copiedRows_].Off;
    const std::size_t base = bytes_.size();
    bytes_.insert(bytes_.end(), bytes + from, bytes + rowsEnd_);
    for (std::size_t k = copiedRows_; k < rows_.size(); ++k) rows_[k].Off = base + (rows_[k].Off - from);
    copiedRows_ = rows_.size();
}

void TXLSCellScanner::HandRows(bool wait) {
    // After a failure the rows scanned since are nobody's.
    if (filler_->Failed()) filler_->Wait();
    if (!rows_.empty()) {
        // The rows go in a block; the scanner goes on in the cleared vectors of a spare one.
        std::unique_ptr<TBlock> block = spare_ ? std::move(spare_) : std::make_unique<TBlock>();
        block->Bytes.swap(bytes_);
        block->Steps.swap(steps_);
        block->Plains.swap(plains_);
        block->Rows.swap(rows_);
        copiedRows_ = 0;
        filler_->Hand(block);
        spare_ = std::move(block);
    }
    if (wait) filler_->Wait();
}

void TXLSCellScanner::FillBlock(TBlock& block) {
    std::size_t from = 0;
    for (const TRowAt& row : block.Rows) {
        Emit(block.Bytes.data() + row.Off, block.Steps.data() + from, block.Steps.data() + row.StepEnd, block.Plains);
        from = row.StepEnd;
    }
}

void TXLSCellScanner::Finish() {
    if (!filler_) return;
    // Rows still in the parser's buffer are left only by a read that failed before them.
    if (copiedRows_ != rows_.size()) {
        rows_.clear();
        steps_.clear();
        plains_.clear();
        bytes_.clear();
        copiedRows_ = 0;
    }
    HandRows(true);
}

// ---- scanning ----

TXLSCellScanner::TScan TXLSCellScanner::SkipToTag(const char* b, std::size_t n, std::size_t& i, bool& cdata,
                                                  bool comments) {
    for (;;) {
        i = FindByte(b, i, n, '<');
        if (i + 1 >= n) return TScan::More;
        if (b[i + 1] != '!') return TScan::Ok;
        if (n - i < 4) return TScan::More;
        if (b[i + 2] == '-' && b[i + 3] == '-') {
            if (!comments) return TScan::GiveUp;
            const std::size_t close = FindText(b, i + 4, n, "-->");
            if (close >= n) return TScan::More;
            i = close + 3;
            continue;
        }
        if (n - i < kCdataOpen.size()) return TScan::More;
        if (std::string_view(b + i, kCdataOpen.size()) != kCdataOpen) return TScan::GiveUp;
        const std::size_t close = FindText(b, i + kCdataOpen.size(), n, "]]>");
        if (close >= n) return TScan::More;
        cdata = true;
        i = close + 3;
    }
}

TXLSCellScanner::TScan TXLSCellScanner::ScanStartTag(const char* b, std::size_t n, std::size_t& i, TTag& tag) {
    std::size_t k = i + 1;
    tag.NameStart = k;
    tag.Prefixed = false;
    for (; k < n && IsNameByte(b[k]); ++k) {
        if (b[k] == ':') {
            tag.Colon = k;
            tag.Prefixed = true;
        }
    }
    if (k >= n) return TScan::More;
    tag.NameLen = k - tag.NameStart;
    if (tag.NameLen == 0) return TScan::GiveUp;
    attrs_.clear();
    for (;;) {
        if (k >= n) return TScan::More;
        char c = b[k];
        if (c == '>') {
            tag.Empty = false;
            i = k + 1;
            return TScan::Ok;
        }
        if (c == '/') {
            if (k + 1 >= n) return TScan::More;
            if (b[k + 1] != '>') return TScan::GiveUp;
            tag.Empty = true;
            i = k + 2;
            return TScan::Ok;
        }
        if (!IsSpace(c)) return TScan::GiveUp;
        while (k < n && IsSpace(b[k])) ++k;
        if (k >= n) return TScan::More;
        c = b[k];
        if (c == '>' || c == '/') continue;
        const std::size_t name = k;
        while (k < n && IsNameByte(b[k])) ++k;
        if (k + 1 >= n) return TScan::More;
        if (k == name || b[k] != '=') return TScan::GiveUp;
        // A namespace declared inside the rows: the events keep its scope.
        if (k - name >= 5 && std::memcmp(b + name, "xmlns", 5) == 0) return TScan::GiveUp;
        const char quote = b[k + 1];
        if (quote != '"' && quote != '\'') return TScan::GiveUp;
        const std::size_t close = FindByte(b, k + 2, n, quote);
        if (close >= n) return TScan::More;
        attrs_.push_back({name, k - name, k + 2, close - k - 2});
        k = close + 1;
        if (k >= n) return TScan::More;
        c = b[k];
        if (!IsSpace(c) && c != '>' && c != '/') return TScan::GiveUp;
    }
}

TXLSCellScanner::TScan TXLSCellScanner::ScanEndTag(const char* b, std::size_t n, std::size_t& i) {
    std::size_t k = i + 2;
    while (k < n && IsNameByte(b[k])) ++k;
    if (k >= n) return TScan::More;
    if (k == i + 2) return TScan::GiveUp;
    while (k < n && IsSpace(b[k])) ++k;
    if (k >= n) return TScan::More;
    if (b[k] != '>') return TScan::GiveUp;
    i = k + 1;
    return TScan::Ok;
}

TXLSCellScanner::TScan TXLSCellScanner::ScanText(const char* b, std::size_t n, std::size_t& i, TStep& step) {
    // The element's text runs to the first '<' that opens no CDATA section; a comment or a
    // child in it is left to the events.
    const std::size_t start = i;
    bool cdata = false;
    for (;;) {
        i = FindByte(b, i, n, '<');
        if (i + 1 >= n) return TScan::More;
        if (b[i + 1] == '/') break;
        if (b[i + 1] != '!') return TScan::GiveUp;
        const std::size_t have = std::min(n - i, kCdataOpen.size());
        if (std::string_view(b + i, have) != kCdataOpen.substr(0, have)) return TScan::GiveUp;
        if (have < kCdataOpen.size()) return TScan::More;
        const std::size_t close = FindText(b, i + kCdataOpen.size(), n, "]]>");
        if (close >= n) return TScan::More;
        cdata = true;
        i = close + 3;
    }
    step.Off = static_cast<std::uint32_t>(start);
    step.Len = static_cast<std::uint32_t>(i - start);
    step.Cdata = cdata;
    return ScanEndTag(b, n, i);
}

TXLSCellScanner::TScan TXLSCellScanner::NextChild(const char* b, std::size_t n, std::size_t& i, TTag& tag,
                                                  bool& end) {
    bool cdata = false;
    const TScan scan = SkipToTag(b, n, i, cdata, true);
    if (scan != TScan::Ok) return scan;
    if (b[i + 1] == '/') {
        end = true;
        return ScanEndTag(b, n, i);
    }
    end = false;
    if (b[i + 1] == '?') return TScan::GiveUp;
    return ScanStartTag(b, n, i, tag);
}

std::string_view TXLSCellScanner::MainName(const char* b, const TTag& tag) const {
    const std::string_view name(b + tag.NameStart, tag.NameLen);
    if (!tag.Prefixed) return name;
    const std::size_t colon = tag.Colon - tag.NameStart;
    if (!doc_.IsMainPrefix(name.substr(0, colon))) return {};
    return name.substr(colon + 1);
}

namespace {

// The first byte of the name after its last ':', which is all the events look at for cells
// and values.
char LocalFirst(const char* b, std::size_t start, std::size_t len, bool prefixed, std::size_t colon) {
    const std::size_t from = prefixed ? colon + 1 : start;
    return from < start + len ? b[from] : '\0';
}

}  // namespace

void TXLSCellScanner::AddStep(TOp op, const TTag& tag) {
    TStep step{op};
    step.Empty = tag.Empty;
    steps_.push_back(step);
}

void TXLSCellScanner::AddAttributes() {
    for (const TAttr& a : attrs_) {
        TStep step{TOp::Attribute};
        step.Off = static_cast<std::uint32_t>(a.NameStart);
        step.Len = static_cast<std::uint32_t>(a.NameLen);
        step.ValOff = static_cast<std::uint32_t>(a.ValueStart);
        step.ValLen = static_cast<std::uint32_t>(a.ValueLen);
        steps_.push_back(step);
    }
}

TXLSCellScanner::TScan TXLSCellScanner::ScanRow(const char* b, std::size_t n, std::size_t& len) {
    std::size_t i = 0;
    TTag tag;
    TScan scan = ScanStartTag(b, n, i, tag);
    if (scan != TScan::Ok) return scan;
    if (MainName(b, tag) != "row") return TScan::GiveUp;
    AddStep(TOp::Row, tag);
    AddAttributes();
    if (tag.Empty) {
        // The events read an empty row with the text after it, CDATA sections in it to their end
        // (a comment or any other construct ends it): a section that does not end keeps the row
        // from them, and so from here.
        std::size_t k = i;
        bool cdata = false;
        if (SkipToTag(b, n, k, cdata, false) == TScan::More) return TScan::More;
    } else {
        for (;;) {
            if (OnPlainCell) {
                bool cdata = false;
                scan = SkipToTag(b, n, i, cdata, true);
                if (scan != TScan::Ok) return scan;
                if (b[i + 1] == 'c') {
                    scan = ScanPlainCell(b, n, i);
                    if (scan == TScan::Ok) continue;
                    if (scan == TScan::More) return scan;
                }
            }
            bool end = false;
            scan = NextChild(b, n, i, tag, end);
            if (scan != TScan::Ok) return scan;
            if (end) break;
            // Any child whose name starts with "c" is a cell, whatever its prefix.
            if (LocalFirst(b, tag.NameStart, tag.NameLen, tag.Prefixed, tag.Colon) != 'c') return TScan::GiveUp;
            scan = ScanCell(b, n, i, tag);
            if (scan != TScan::Ok) return scan;
        }
    }
    steps_.push_back(TStep{TOp::RowEnd});
    len = i;
    return TScan::Ok;
}

TXLSCellScanner::TScan TXLSCellScanner::ScanPlainCell(const char* b, std::size_t n, std::size_t& i) {
    // The spans of a cell are a few bytes: one pass per span finds its end and checks it is
    // plain (ASCII without references, CR or '<': what the decoding leaves as it stands). A byte
    // that is not plain before the end gives the cell up at once; had the end lain beyond the
    // buffer, the cell would have been given up once more came, so the outcome is the same.
    const auto spanEnd = [b, n](std::size_t k, char end, std::size_t& to) {
        for (; k < n; ++k) {
            const char c = b[k];
            if (c == end) {
                to = k;
                return TScan::Ok;
            }
            if (kPlainStops[static_cast<unsigned char>(c)]) return TScan::GiveUp;
        }
        return TScan::More;
    };
    TPlainSpans p;
    bool r = false;
    std::size_t k = i + 2;
    for (;;) {
        if (k >= n) return TScan::More;
        if (b[k] == '>' || b[k] == '/') break;
        if (!IsSpace(b[k])) return TScan::GiveUp;
        while (k < n && IsSpace(b[k])) ++k;
        if (k + 3 >= n) return TScan::More;
        if (b[k] == '>' || b[k] == '/') break;
        const char name = b[k];
        const char quote = b[k + 2];
        if (b[k + 1] != '=' || (quote != '"' && quote != '\'')) return TScan::GiveUp;
        const std::size_t from = k + 3;
        std::size_t to = n;
        if (const TScan scan = spanEnd(from, quote, to); scan != TScan::Ok) return scan;
        const auto off = static_cast<std::uint32_t>(from);
        const auto len = static_cast<std::uint32_t>(to - from);
        const std::string_view value(b + from, to - from);
        if (name == 'r' && !r) {
            r = true;
            p.R = off;
            p.RLen = len;
        } else if (name == 's' && p.S == kAbsent) {
            p.S = off;
            p.SLen = len;
        } else if (name == 't' && p.T == kAbsent && (value == "n" || value == "s" || value == "inlineStr")) {
            p.T = off;
            p.TLen = len;
            p.Inline = value.size() > 1;
        } else {
            return TScan::GiveUp;
        }
        k = to + 1;
    }
    if (!r) return TScan::GiveUp;
    if (p.Inline) {
        // "<is><t>text</t></is></c>", the text element perhaps with xml:space="preserve" (the
        // events pass its attributes over too).
        if (b[k] != '>') return TScan::GiveUp;
        ++k;
        constexpr std::string_view open = "<is><t", preserve = " xml:space=\"preserve\">", close = "</t></is></c>";
        if (n - k < open.size() + 1) return TScan::More;
        if (std::memcmp(b + k, open.data(), open.size()) != 0) return TScan::GiveUp;
        k += open.size();
        if (b[k] == '>') {
            ++k;
        } else {
            const std::size_t have = std::min(n - k, preserve.size());
            if (std::string_view(b + k, have) != preserve.substr(0, have)) return TScan::GiveUp;
            if (have < preserve.size()) return TScan::More;
            k += preserve.size();
        }
        const std::size_t to = FindByte(b, k, n, '<');
        if (to >= n) return TScan::More;
        const std::string_view text(b + k, to - k);
        // What the decoding would change: references, line ends, invalid UTF-8.
        if (std::memchr(text.data(), '&', text.size()) || std::memchr(text.data(), '\r', text.size()) ||
            !UUtf8::IsValid(text))
            return TScan::GiveUp;
        if (n - to < close.size()) return TScan::More;
        if (std::memcmp(b + to, close.data(), close.size()) != 0) return TScan::GiveUp;
        p.V = static_cast<std::uint32_t>(k);
        p.VLen = static_cast<std::uint32_t>(to - k);
        k = to + close.size();
    } else if (b[k] == '/') {
        if (k + 1 >= n) return TScan::More;
        if (b[k + 1] != '>') return TScan::GiveUp;
        k += 2;
    } else {
        // "<v>text</v></c>" or "</c>".
        ++k;
        if (k + 4 > n) return TScan::More;
        if (std::memcmp(b + k, "</c>", 4) == 0) {
            k += 4;
        } else {
            if (std::memcmp(b + k, "<v>", 3) != 0) return TScan::GiveUp;
            const std::size_t from = k + 3;
            std::size_t to = n;
            if (const TScan scan = spanEnd(from, '<', to); scan != TScan::Ok) return scan;
            if (to + 8 > n) return TScan::More;
            if (std::memcmp(b + to, "</v></c>", 8) != 0) return TScan::GiveUp;
            p.V = static_cast<std::uint32_t>(from);
            p.VLen = static_cast<std::uint32_t>(to - from);
            k = to + 8;
        }
    }
    TStep step{TOp::Plain};
    step.Off = static_cast<std::uint32_t>(plains_.size());
    plains_.push_back(p);
    steps_.push_back(step);
    i = k;
    return TScan::Ok;
}

TXLSCellScanner::TScan TXLSCellScanner::ScanCell(const char* b, std::size_t n, std::size_t& i, const TTag& cell) {
    AddStep(TOp::Cell, cell);
    AddAttributes();
    if (!cell.Empty) {
        TTag tag;
        for (;;) {
            bool end = false;
            TScan scan = NextChild(b, n, i, tag, end);
            if (scan != TScan::Ok) return scan;
            if (end) break;
            // Any child whose name starts with "v" is the value; its attributes are the cell's.
            if (LocalFirst(b, tag.NameStart, tag.NameLen, tag.Prefixed, tag.Colon) == 'v') {
                const std::size_t at = steps_.size();
                AddStep(TOp::Value, tag);
                AddAttributes();
                if (!tag.Empty && (scan = ScanText(b, n, i, steps_[at])) != TScan::Ok) return scan;
                continue;
            }
            const std::string_view name = MainName(b, tag);
            if (name == "f") {
                const std::size_t at = steps_.size();
                AddStep(TOp::Formula, tag);
                AddAttributes();
                if (!tag.Empty && (scan = ScanText(b, n, i, steps_[at])) != TScan::Ok) return scan;
            } else if (name == "is") {
                // An inline string and its parts have no attributes: theirs are passed over.
                AddStep(TOp::Inline, tag);
                if (!tag.Empty && (scan = ScanRich(b, n, i, false)) != TScan::Ok) return scan;
            } else {
                return TScan::GiveUp;
            }
        }
    }
    steps_.push_back(TStep{TOp::CellEnd});
    return TScan::Ok;
}

TXLSCellScanner::TScan TXLSCellScanner::ScanRich(const char* b, std::size_t n, std::size_t& i, bool run) {
    // An inline string holds texts and runs; a run holds texts and its properties.
    const std::string_view part = run ? "rPr" : "r";
    TTag tag;
    for (;;) {
        bool end = false;
        TScan scan = NextChild(b, n, i, tag, end);
        if (scan != TScan::Ok || end) return scan;
        const std::string_view name = MainName(b, tag);
        if (name == "t") {
            const std::size_t at = steps_.size();
            AddStep(run ? TOp::RunText : TOp::InlineText, tag);
            if (!tag.Empty && (scan = ScanText(b, n, i, steps_[at])) != TScan::Ok) return scan;
        } else if (name == part) {
            AddStep(run ? TOp::RunProps : TOp::Run, tag);
            if (!tag.Empty && (scan = run ? ScanRunProps(b, n, i) : ScanRich(b, n, i, true)) != TScan::Ok) return scan;
        } else {
            return TScan::GiveUp;
        }
    }
}

TXLSCellScanner::TScan TXLSCellScanner::ScanRunProps(const char* b, std::size_t n, std::size_t& i) {
    const xlsx::TXgdClassDesc& props = xlsx::TCT_RPrElt::Desc;
    TTag tag;
    for (;;) {
        bool end = false;
        TScan scan = NextChild(b, n, i, tag, end);
        if (scan != TScan::Ok || end) return scan;
        const int32_t index = props.FindChild(MainName(b, tag));
        if (index < 0 || props.Children[static_cast<std::size_t>(index)].Kind != xlsx::TXgdChildKind::Single)
            return TScan::GiveUp;
        TStep step{TOp::Prop};
        step.Empty = tag.Empty;
        step.ValOff = static_cast<std::uint32_t>(index);
        steps_.push_back(step);
        AddAttributes();
        if (tag.Empty) continue;
        // A property has no text and no children.
        scan = NextChild(b, n, i, tag, end);
        if (scan != TScan::Ok) return scan;
        if (!end) return TScan::GiveUp;
    }
}

// ---- filling the objects ----

std::string_view TXLSCellScanner::Text(char* b, const TStep& step) {
    return XgdDecodeText(b + step.Off, step.Len, step.Cdata, fallback_);
}

void TXLSCellScanner::SetAttribute(xlsx::TXGDBase& element, char* b, const TStep& step) {
    // What the elements' attribute read does with one name and value.
    const xlsx::TXgdClassDesc& desc = element.Desc();
    if (desc.Attributes.empty()) return;
    const std::string_view name(b + step.Off, step.Len);
    int32_t index;
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        const bool relId = name.substr(colon + 1) == "id" && doc_.IsRelPrefix(name.substr(0, colon));
        index = relId ? desc.FindAttribute("r:id") : -1;
    } else {
        index = desc.FindAttribute(name);
        if (index < 0 && name == "id" && desc.Attributes.size() == 1 && desc.Attributes[0].Name == "r:id") index = 0;
    }
    if (index < 0) {
        doc_.Errors.ReportUnknown(0, name, 0);
        return;
    }
    element.SetAttributeText(index, XgdDecodeText(b + step.ValOff, step.ValLen, false, fallback_));
}

void TXLSCellScanner::FillCell(const TXLSPlainCell& plain, xlsx::TCT_Cell& cell) {
    if (cell.Flags != 0) cell.Clear();
    cell.Flags = xlsx::TXGDBase::xfRead;
    const auto set = [&cell](const char* name, std::string_view text) {
        if (text.data()) cell.SetAttributeText(xlsx::TCT_Cell::Desc.FindAttribute(name), text);
    };
    set("r", plain.R);
    set("s", plain.S);
    set("t", plain.T);
    if (plain.Inline) {
        cell.is.Flags = xlsx::TXGDBase::xfRead;
        cell.is.Text.assign(plain.V);
    } else {
        cell.V.assign(plain.V);
    }
}

void TXLSCellScanner::Emit(char* b, const TStep* first, const TStep* last, const std::vector<TPlainSpans>& plains) {
    xlsx::TCT_SheetData& data = doc_.GetWorksheet().sheetData;
    xlsx::TCT_Row& row = data.row;
    xlsx::TCT_Cell& cell = row.Cell;
    // The element that takes the attributes that follow; none for those passed over.
    xlsx::TXGDBase* target = nullptr;
    xlsx::TCT_RElt* run = nullptr;
    for (const TStep* at = first; at != last; ++at) {
        const TStep& step = *at;
        switch (step.Op) {
            case TOp::Row:
                row.Clear();
                row.Flags = xlsx::TXGDBase::xfRead;
                target = &row;
                break;
            case TOp::Plain: {
                const TPlainSpans& p = plains[step.Off];
                const auto span = [b](std::uint32_t off, std::uint32_t len) {
                    return off == kAbsent ? std::string_view() : std::string_view(b + off, len);
                };
                const TXLSPlainCell plain{span(p.R, p.RLen), span(p.S, p.SLen), span(p.T, p.TLen), span(p.V, p.VLen),
                                          p.Inline};
                target = nullptr;
                if (OnPlainCell(plain)) break;
                // Declined: the cell as its events would have it.
                FillCell(plain, cell);
                if (row.OnReadCell) row.OnReadCell(cell);
                cell.ClearRead();
                cell.Flags = 0;
                break;
            }
            case TOp::Cell:
                if (cell.Flags != 0) cell.Clear();
                cell.Flags = xlsx::TXGDBase::xfRead;
                target = &cell;
                break;
            case TOp::Value:
                if (step.Empty)
                    cell.V.clear();
                else
                    cell.V.assign(Text(b, step));
                target = &cell;
                break;
            case TOp::Formula:
                cell.f.Flags = xlsx::TXGDBase::xfRead;
                if (step.Empty)
                    cell.f.Text.clear();
                else
                    cell.f.Text.assign(Text(b, step));
                target = &cell.f;
                break;
            case TOp::Inline:
                cell.is.Flags = xlsx::TXGDBase::xfRead;
                target = nullptr;
                break;
            case TOp::InlineText:
                if (step.Empty)
                    cell.is.Text.clear();
                else
                    cell.is.Text.assign(Text(b, step));
                break;
            case TOp::Run:
                run = cell.is.r.Add();
                run->Flags = xlsx::TXGDBase::xfRead;
                target = nullptr;
                break;
            case TOp::RunText:
                if (step.Empty)
                    run->Text.clear();
                else
                    run->Text.assign(Text(b, step));
                break;
            case TOp::RunProps:
                run->rPr.Flags = xlsx::TXGDBase::xfRead;
                target = nullptr;
                break;
            case TOp::Prop: {
                const xlsx::TXgdChildDesc& child = xlsx::TCT_RPrElt::Desc.Children[step.ValOff];
                auto* prop = static_cast<xlsx::TXGDBase*>(child.Field(run->rPr));
                if (child.Options & xlsx::coReset) {
                    prop->Clear();
                    prop->Preset();
                }
                prop->Flags = xlsx::TXGDBase::xfRead;
                target = prop;
                break;
            }
            case TOp::Attribute:
                if (target) SetAttribute(*target, b, step);
                break;
            case TOp::CellEnd:
                if (cell.Flags != 0) {
                    if (row.OnReadCell) row.OnReadCell(cell);
                    cell.ClearRead();
                }
                cell.Flags = 0;
                target = nullptr;
                break;
            case TOp::RowEnd:
                if (row.Flags != 0 && data.OnReadRow) data.OnReadRow(row);
                row.Flags = 0;
                break;
        }
    }
}

}  // namespace qm
