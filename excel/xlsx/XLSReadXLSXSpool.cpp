#include "excel/xlsx/XLSReadXLSXSpool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSFileStreams.h"
#include "foundation/UBlockPipe.h"

namespace qm {

namespace {

// Blocks on their way to the file: small, since every sheet measured at once has a spool
// filling, and a block of a megabyte per spool was most of a measuring thread's memory.
constexpr std::size_t kBlock = 64 << 10;
// What the replay reads at a time; a text from this long on is read once into one of its own.
constexpr std::size_t kReadBlock = 1 << 20;
// The most a record takes besides its text: type, flags, four varints (or three and a double).
constexpr std::size_t kMaxHead = 2 + 4 * 10;

// Flags of a record.
constexpr std::uint8_t kStored = 1;    // TextStored
constexpr std::uint8_t kTrue = 2;      // Boolean
constexpr std::uint8_t kIntegral = 4;  // the number as a whole number (zigzag varint)
constexpr std::uint8_t kView = 8;      // the text is a view the spool keeps: its number, no bytes

char* PutVarint(char* out, std::uint64_t v) {
    while (v >= 0x80) {
        *out++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<char>(v);
    return out;
}

std::uint64_t ZigZag(int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

int64_t UnZigZag(std::uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Reads records from a block; every Get is false when the block ends before the record does.
struct TCursor {
    const char* p;
    const char* end;

    bool Varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p == end) return false;
            const auto b = static_cast<std::uint8_t>(*p++);
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        throw Exception("The cell spool is damaged");
    }
    bool Bytes(void* to, std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) return false;
        std::memcpy(to, p, n);
        p += n;
        return true;
    }
};

bool IsString(TXLSCellType t) {
    return t == xctString || t == xctStringFormula;
}

bool IsNumber(TXLSCellType t) {
    return t == xctFloat || t == xctFloatFormula;
}

bool IsError(TXLSCellType t) {
    return t == xctError || t == xctErrorFormula;
}

}  // namespace

TXLSCellSpool::TOpen TXLSCellSpool::Open = [] { return TXLSCellSpool::OpenTemporary(); };
int64_t TXLSCellSpool::MemoryUpTo = 64 << 10;

std::unique_ptr<TStream> TXLSCellSpool::OpenTemporary() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec || dir.empty()) dir = "/tmp";
    // Shared: every sheet of a workbook has a spool, and they wait for their rows' pass together.
    return OpenSharedUnnamedFile(dir);
}

// Full buffers are written on a thread of their own, so that the pass filling the spool does not
// wait for the file; at most one waits. After a failure the bytes are dropped (Put): the spool is
// not used.
TXLSCellSpool::TXLSCellSpool()
    : file_(std::make_unique<TMemoryStream>()),
      pipe_(std::make_unique<TBlockPipe>(kBlock, 1,
                                         [this](const char* bytes, std::size_t count) { Put(bytes, count); })) {}

TXLSCellSpool::~TXLSCellSpool() {
    // Let go midway (a stopped measure): the thread ends before the file goes.
    pipe_.reset();
}

void TXLSCellSpool::Fail(const std::string& why) {
    if (failed_) return;
    error_ = "Can not keep the cells of the sheet in a temporary file (" + why + ")";
    failed_ = true;
}

void TXLSCellSpool::RaiseFailure() const {
    throw Exception(error_);
}

namespace {

// Writes all of the bytes; the reason of a short write otherwise.
bool WriteAll(TStream& to, const void* bytes, int64_t n, std::string& why) {
    errno = 0;
    try {
        if (to.Write(bytes, n) == n) return true;
        why = errno != 0 ? std::strerror(errno) : "the disk is full";
    } catch (const Exception& e) {
        why = e.Message();
    }
    return false;
}

}  // namespace

void TXLSCellSpool::Put(const char* bytes, std::size_t count) {
    if (failed_ || count == 0) return;
    const auto n = static_cast<int64_t>(count);
    std::string why;
    if (inMemory_ && size_ + n > MemoryUpTo) {
        // Too large to keep in memory: on to a file, with what the memory holds.
        std::unique_ptr<TStream> file;
        try {
            file = Open ? Open() : nullptr;
        } catch (const Exception& e) {
            why = e.Message();
        }
        if (!file) return Fail(why.empty() ? "none could be made in the temporary folder" : why);
        auto& memory = static_cast<TMemoryStream&>(*file_);
        if (!WriteAll(*file, memory.Memory(), size_, why)) return Fail(why);
        file_ = std::move(file);
        inMemory_ = false;
    }
    if (!WriteAll(*file_, bytes, n, why)) return Fail(why);
    size_ += n;
}

void TXLSCellSpool::Add(const TXLSCellValue& cell) {
    if (failed_) RaiseFailure();
    if (finished_) return;
    const bool text = IsString(cell.Type);
    if (kMaxHead + (text ? cell.Text.size() : 0) > pipe_->Free()) {
        pipe_->Hand();
        if (failed_) RaiseFailure();
    }
    // A shared string lasts as long as the workbook, and so as the spool: not copied again.
    const bool view = ViewLastingTexts && text && cell.TextLasts && cell.Text.size() >= ViewFrom;
    std::uint8_t flags = 0;
    if (view) flags |= kView;
    if (cell.TextStored) flags |= kStored;
    if (cell.Boolean) flags |= kTrue;
    int64_t whole = 0;
    // Whole numbers (most of them) as varints; -0 and anything else as its eight bytes.
    if (IsNumber(cell.Type) && std::fabs(cell.Number) < 9007199254740992.0 &&
        !(cell.Number == 0 && std::signbit(cell.Number))) {
        whole = static_cast<int64_t>(cell.Number);
        if (static_cast<double>(whole) == cell.Number) flags |= kIntegral;
    }
    char* const start = pipe_->End();
    char* p = start;
    *p++ = static_cast<char>(cell.Type);
    *p++ = static_cast<char>(flags);
    p = PutVarint(p, ZigZag(int64_t{cell.Row} - lastRow_));
    p = PutVarint(p, static_cast<std::uint32_t>(cell.Col));
    p = PutVarint(p, static_cast<std::uint32_t>(cell.Style));
    lastRow_ = cell.Row;
    if (IsNumber(cell.Type)) {
        if (flags & kIntegral) {
            p = PutVarint(p, ZigZag(whole));
        } else {
            std::memcpy(p, &cell.Number, sizeof cell.Number);
            p += sizeof cell.Number;
        }
    } else if (IsError(cell.Type)) {
        *p++ = static_cast<char>(cell.Error);
    } else if (text) {
        p = PutVarint(p, view ? views_.size() : cell.Text.size());
    }
    pipe_->Advance(static_cast<std::size_t>(p - start));
    if (view) views_.push_back(cell.Text);
    if (!text || view) return;
    if (cell.Text.size() <= pipe_->Free()) {
        pipe_->Write(cell.Text.data(), cell.Text.size());
    } else {
        // A text larger than the buffer goes straight to the file, after what came before it.
        pipe_->Drain();
        Put(cell.Text.data(), cell.Text.size());
        if (failed_) RaiseFailure();
    }
}

bool TXLSCellSpool::Finish() {
    if (!finished_) {
        pipe_->Close();
        pipe_.reset();
        finished_ = true;
        if (failed_) file_.reset();
    }
    if (failed_) RaiseFailure();
    return true;
}

TXLSCellSpool::TReader::TReader(TXLSCellSpool& spool) : spool_(spool) {
    if (spool_.failed_) spool_.RaiseFailure();
    if (!spool_.finished_) throw Exception("The cell spool is not finished");
    spool_.file_->SetPosition(0);
    left_ = spool_.size_;
}

bool TXLSCellSpool::TReader::Next(TXLSCellValue& cell) {
    for (;;) {
        TCursor c{block_.data() + at_, block_.data() + block_.size()};
        cell = TXLSCellValue();
        std::uint64_t delta = 0, col = 0, style = 0;
        std::uint8_t head[2];
        bool whole = c.Bytes(head, 2) && c.Varint(delta) && c.Varint(col) && c.Varint(style);
        if (whole) {
            cell.Type = static_cast<TXLSCellType>(head[0]);
            cell.TextStored = head[1] & kStored;
            cell.Boolean = head[1] & kTrue;
            cell.Row = static_cast<int32_t>(row_ + UnZigZag(delta));
            cell.Col = static_cast<int32_t>(col);
            cell.Style = static_cast<int32_t>(style);
            if (IsNumber(cell.Type)) {
                std::uint64_t v = 0;
                if (head[1] & kIntegral) {
                    whole = c.Varint(v);
                    cell.Number = static_cast<double>(UnZigZag(v));
                } else {
                    whole = c.Bytes(&cell.Number, sizeof cell.Number);
                }
            } else if (IsError(cell.Type)) {
                std::uint8_t e = 0;
                whole = c.Bytes(&e, 1);
                cell.Error = static_cast<TXssCellError>(e);
            } else if (IsString(cell.Type)) {
                std::uint64_t n = 0;
                whole = c.Varint(n);
                if (!whole) {
                } else if (head[1] & kView) {
                    if (n >= spool_.views_.size()) throw Exception("The cell spool is damaged");
                    cell.Text = spool_.views_[n];
                    cell.TextLasts = true;
                } else if (n >= kReadBlock) {
                    // Read once, straight from the file, into a text that lasts with the spool.
                    const int64_t place =
                        spool_.size_ - left_ - static_cast<int64_t>(block_.data() + block_.size() - c.p);
                    if (static_cast<uint64_t>(spool_.size_ - place) < n) throw Exception("The cell spool is damaged");
                    const auto size = static_cast<std::size_t>(n);
                    const std::size_t have = std::min(size, static_cast<std::size_t>(c.end - c.p));
                    const auto rest = static_cast<int64_t>(size - have);
                    auto [own, fresh] = spool_.ownTexts_.try_emplace(place);
                    if (fresh) {
                        try {
                            own->second.resize(size);
                            std::memcpy(own->second.data(), c.p, have);
                            spool_.file_->ReadBuffer(own->second.data() + have, rest);
                        } catch (...) {
                            spool_.ownTexts_.erase(own);
                            throw;
                        }
                    } else {
                        spool_.file_->Seek(rest, soCurrent);
                    }
                    left_ -= rest;
                    c.p += have;
                    cell.Text = own->second;
                    cell.TextLasts = true;
                } else if (static_cast<std::uint64_t>(c.end - c.p) >= n) {
                    // Valid until the next cell is read: the block stays as it is meanwhile.
                    cell.Text = std::string_view(c.p, static_cast<std::size_t>(n));
                    c.p += n;
                } else {
                    whole = false;
                }
            }
        }
        if (whole) {
            at_ = static_cast<std::size_t>(c.p - block_.data());
            row_ = cell.Row;
            return true;
        }
        // The record goes on in the next bytes of the file.
        if (left_ == 0) {
            if (at_ != block_.size()) throw Exception("The cell spool is damaged");
            return false;
        }
        // The rest of a record and what follows, never more than the room made at first: a block
        // that grew would take a new place at every sheet, the freed one staying resident.
        if (block_.capacity() < kReadBlock + kMaxHead) block_.reserve(kReadBlock + kMaxHead);
        block_.erase(0, at_);
        at_ = 0;
        const std::size_t have = block_.size();
        const auto want = static_cast<std::size_t>(std::min<int64_t>(left_, kReadBlock + kMaxHead - have));
        if (want == 0) throw Exception("The cell spool is damaged");
        block_.resize(have + want);
        spool_.file_->ReadBuffer(block_.data() + have, static_cast<int64_t>(want));
        left_ -= static_cast<int64_t>(want);
    }
}

}  // namespace qm
