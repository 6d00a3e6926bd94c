/*
 * Runs an inner reader on a worker thread and replays its rows to the record loop, outcome by
 * outcome. HasNext starts the run through Start; Work then fills a ring of blocks with ReadRow,
 * while the loop takes blocks with TakeBlock and gives them back through Advance. produced_ and
 * consumed_, both under lock_, tell which side owns a block, so the contents need no lock of their
 * own. The worker steps the inner reader during the run, and the loop takes it over after a join,
 * in FinishRun or Reset.
 */
#include "foundation/UReadAheadDataReader.h"

#include <algorithm>
#include <chrono>

#include "foundation/Exception.h"

namespace qm {

namespace {

// A waiting loop gets a part-filled block once this much time went into it,
// so that a slow source still shows progress; a fast one hands over whole
// blocks, which keeps the two threads from waking each other row by row.
constexpr auto EarlyTime = std::chrono::milliseconds(2);

}  // namespace

// Keeps what the inner reader logs on the worker with the row and the call
// that logged it.
class TReadAheadDataReader::TRowLogSink : public TLogSink {
public:
    void Take(TLogger& logger, int level, std::string_view message) override {
        ExtraOf(*Block, *Row).Logs.push_back({Op, &logger, level, std::string(message)});
    }

    TBlock* Block = nullptr;
    TRow* Row = nullptr;
    int Op = OpHasNext;
};

TReadAheadDataReader::TReadAheadDataReader(TDataReader* inner, int directRows)
    : TFilterDataReader(inner), directRows_(std::max(directRows, 0)) {}

// Joins the worker first, since destroying a joinable std::thread ends the program.
TReadAheadDataReader::~TReadAheadDataReader() {
    Reset();
}

// Reset comes first in the opening and closing calls, so that the worker has stopped before this
// thread touches the inner reader.
void TReadAheadDataReader::Open() {
    Reset();
    Inner->Open();
}

void TReadAheadDataReader::OpenAll() {
    Reset();
    Inner->OpenAll();
}

void TReadAheadDataReader::OpenFirst(std::int64_t rowCount) {
    Reset();
    Inner->OpenFirst(rowCount);
}

void TReadAheadDataReader::Close() {
    Reset();
    Inner->Close();
}

void TReadAheadDataReader::GotoIndex(std::int64_t rowIndex) {
    if (state_ == TState::Running) throw Exception("The rows are read ahead: GotoIndex is not possible.");
    Inner->GotoIndex(rowIndex);
}

// Runs on the loop's thread while no worker exists, so it may ask the inner reader directly for
// what the getters answer during the run.
void TReadAheadDataReader::Start() {
    try {
        columns_ = Inner->GetFieldCount();
        rowCount_ = Inner->GetRowCount();
        rowCountUnknown_ = Inner->IsRowCountUnknown();
    } catch (...) {
        // Nothing is read ahead; the inner reader answers as before.
        state_ = TState::Done;
        return;
    }
    columns_ = std::max(columns_, 0);
    names_.assign(static_cast<std::size_t>(columns_), std::string());
    nameErrors_.assign(static_cast<std::size_t>(columns_), nullptr);
    for (int c = 0; c < columns_; ++c) {
        try {
            names_[static_cast<std::size_t>(c)] = Inner->GetFieldName(c);
        } catch (...) {
            nameErrors_[static_cast<std::size_t>(c)] = std::current_exception();
        }
    }
    // Blocks start small and grow as rows come: a short file takes no room for a long one's.
    for (TBlock& block : blocks_) {
        Size(block, std::min(FirstBlockRows, BlockRows));
        block.Count = 0;
        block.ExtraCount = 0;
    }
    // Taken here: the loop must not touch the inner reader, which the worker moves on.
    rawFormat_ = Inner->RawFormat();
    rawNumber_ = rawFormat_ ? Inner->RawNumber() : nullptr;
    produced_ = 0;
    consumed_ = 0;
    stop_ = false;
    block_ = nullptr;
    afterFailedNext_ = false;
    state_ = TState::Running;
    // Started last: the new thread sees everything written before its construction, so the fields
    // above need no lock.
    worker_ = std::thread(&TReadAheadDataReader::Work, this);
}

void TReadAheadDataReader::Reset() {
    if (worker_.joinable()) {
        {
            const std::lock_guard guard(lock_);
            // Set under the lock, or the worker could test stop_, find it false and fall asleep
            // just after the notify below.
            stop_ = true;
        }
        emptied_.notify_all();
        worker_.join();
    }
    state_ = TState::Idle;
    directNexts_ = 0;
    block_ = nullptr;
    afterFailedNext_ = false;
}

// Fills one block per turn until the rows end or Reset asks it to stop. Failures of the inner
// reader are stored in rows, not thrown, since an exception leaving a thread function ends the
// program.
void TReadAheadDataReader::Work() {
    TRowLogSink sink;
    TLogger::SetThreadSink(&sink);
    for (std::uint64_t next = 0;; ++next) {
        {
            std::unique_lock guard(lock_);
            // next is the block to fill and consumed_ the one being replayed. With next 4 and
            // consumed_ 0 the difference is 4, so the worker waits: block 4 would reuse slot 0,
            // which the loop may still read.
            emptied_.wait(guard, [&] { return stop_ || next - consumed_ < BlockCount; });
            if (stop_) break;
        }
        TBlock& block = blocks_[next % BlockCount];
        block.Count = 0;
        block.ExtraCount = 0;
        block.Text.clear();
        const auto started = std::chrono::steady_clock::now();
        bool ends = false;
        while (block.Count < BlockRows && !ends) {
            if (static_cast<std::size_t>(block.Count) == block.Rows.size()) {
                try {
                    Size(block, std::min(BlockRows, block.Count * 2));
                } catch (const std::bad_alloc&) {
                    // The rows so far go as they are; the next block has its room.
                    break;
                }
            }
            try {
                ends = ReadRow(block, sink);
            } catch (...) {
                // Only running out of memory gets here; the rows end with it.
                TRow& row = block.Rows[static_cast<std::size_t>(block.Count - 1)];
                // ReadRow counts the row before filling it, so Count - 1 is the one that failed.
                // Marked as an end with an error, it makes the loop's HasNext raise.
                row.HasNext = false;
                ExtraOf(block, row).HasNextError = std::current_exception();
                ends = true;
            }
            // Checked after a whole row, so a block has at least one row when published, which
            // TakeBlock relies on. A stop seen here only leaves the block early; the test under
            // the lock then ends the thread.
            if (stop_.load(std::memory_order_relaxed) || block.Text.size() >= BlockBytes) break;
            // The clock is read only at every sixteenth row and only while the loop waits, so
            // full-speed reading doesn't pay for it.
            if (block.Count % 16 == 0 && loopWaiting_.load(std::memory_order_relaxed) &&
                std::chrono::steady_clock::now() - started >= EarlyTime)
                break;
        }
        {
            const std::lock_guard guard(lock_);
            // Publishing under the lock makes the block's contents visible to the loop, which
            // reads produced_ under the same lock.
            produced_ = next + 1;
        }
        filled_.notify_one();
        if (ends) break;
    }
    TLogger::SetThreadSink(nullptr);
}

void TReadAheadDataReader::Size(TBlock& block, int rows) {
    if (static_cast<std::size_t>(rows) <= block.Rows.size()) return;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns_);
    block.Cells.resize(cells);
    block.Raw.resize(cells);
    // Rows grows last, since its size stands for the block's room: when a resize above runs out of
    // memory, the room still reads as before.
    block.Rows.resize(static_cast<std::size_t>(rows));
}

// Returns the row's extra record, taking one on first use. Records stay in Extras from block to
// block and are cleared here, which keeps their vectors' room. The row holds an index instead of a
// pointer, because emplace_back may move the records. AfterNext isn't cleared, as it is read only
// when NextError is set.
TReadAheadDataReader::TRowExtra& TReadAheadDataReader::ExtraOf(TBlock& block, TRow& row) {
    if (row.Extra >= 0) return block.Extras[static_cast<std::size_t>(row.Extra)];
    if (static_cast<std::size_t>(block.ExtraCount) == block.Extras.size()) block.Extras.emplace_back();
    TRowExtra& extra = block.Extras[static_cast<std::size_t>(block.ExtraCount)];
    extra.HasNextError = nullptr;
    extra.IndexError = nullptr;
    extra.TextError = nullptr;
    extra.ValueErrors.clear();
    extra.NextError = nullptr;
    extra.HandOver = false;
    extra.Logs.clear();
    row.Extra = block.ExtraCount++;
    return extra;
}

// Makes the calls in the order the loop would: HasNext, place, values, Next. sink.Op names the
// call in progress, so a message is replayed at that call. A failure in one step is stored and the
// steps after it still run, except that a row which ends the run stops before Next.
bool TReadAheadDataReader::ReadRow(TBlock& block, TRowLogSink& sink) {
    TRow& row = block.Rows[static_cast<std::size_t>(block.Count++)];
    row.Extra = -1;
    sink.Block = &block;
    sink.Row = &row;
    sink.Op = OpHasNext;
    try {
        row.HasNext = Inner->HasNext();
    } catch (...) {
        row.HasNext = false;
        ExtraOf(block, row).HasNextError = std::current_exception();
    }
    try {
        row.Index = Inner->GetRowIndex();
    } catch (...) {
        ExtraOf(block, row).IndexError = std::current_exception();
    }
    const std::size_t from = block.Text.size();
    try {
        Inner->AppendPositionText(block.Text);
        row.Position = TSpan{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(block.Text.size() - from)};
    } catch (...) {
        // Drops what was appended before the failure, so that the next text starts where this one
        // would have.
        block.Text.resize(from);
        row.Position = TSpan{};
        ExtraOf(block, row).TextError = std::current_exception();
    }
    if (Ends(block, row)) return true;
    // With 5 columns the third row has Count 3, so its cells start at 2 * 5 = 10 and run to 14.
    row.FirstCell = static_cast<std::uint32_t>(block.Count - 1) * static_cast<std::uint32_t>(columns_);
    const std::size_t valuesFrom = block.Text.size();
    if (!rawFormat_ && Inner->AppendRowTexts(columns_, block.Text, block.Cells.data() + row.FirstCell)) {
        std::fill_n(block.Raw.begin() + row.FirstCell, columns_, std::uint8_t{0});
    } else {
        ReadValues(block, row, sink);
    }
    if (block.Text.size() - valuesFrom > HandOverBytes) {
        // A row of very long texts is not copied: the loop reads it, and the rows after it,
        // from the inner reader, which stays on it.
        block.Text.resize(valuesFrom);
        block.Text.shrink_to_fit();
        TRowExtra& extra = ExtraOf(block, row);
        extra.HandOver = true;
        // The loop will ask the inner reader for these values again, and it may fail or log anew,
        // so keeping the stored failures and messages could give them twice. Messages of HasNext
        // have a negative Op and stay.
        extra.ValueErrors.clear();
        std::erase_if(extra.Logs, [](const TLogEntry& entry) { return entry.Op >= 0; });
        return true;
    }
    sink.Op = OpNext;
    try {
        Inner->Next();
    } catch (...) {
        TRowExtra& extra = ExtraOf(block, row);
        extra.NextError = std::current_exception();
        // The loop may ask for the place between a failed Next and the following HasNext, so it is
        // taken now, before the worker moves on.
        TPlace& place = extra.AfterNext;
        place.IndexError = nullptr;
        place.TextError = nullptr;
        try {
            place.Index = Inner->GetRowIndex();
        } catch (...) {
            place.IndexError = std::current_exception();
        }
        try {
            place.Text = Inner->GetPositionText();
        } catch (...) {
            place.TextError = std::current_exception();
        }
    }
    return false;
}

void TReadAheadDataReader::ReadValues(TBlock& block, TRow& row, TRowLogSink& sink) {
    for (int c = 0; c < columns_; ++c) {
        sink.Op = c;
        const std::uint32_t at = row.FirstCell + static_cast<std::uint32_t>(c);
        TSpan& cell = block.Cells[at];
        const std::size_t from = block.Text.size();
        try {
            // Formatting waits for the loop's thread where the reader allows it:
            // this thread also steps the source.
            if (rawFormat_) {
                block.Raw[at] = Inner->AppendRawValue(c, block.Text, scratch_);
            } else {
                Inner->AppendFilteredValue(c, block.Text, scratch_);
                block.Raw[at] = 0;
            }
            // NULL is asked for only when the value added no text. The flag replaces a raw flag,
            // which keeps the loop from formatting a NULL cell.
            if (block.Text.size() == from && Inner->IsNullValue(c)) block.Raw[at] = kNullCell;
            cell = TSpan{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(block.Text.size() - from)};
        } catch (...) {
            block.Text.resize(from);
            cell = TSpan{};
            block.Raw[at] = 0;
            TRowExtra& extra = ExtraOf(block, row);
            extra.ValueErrors.resize(static_cast<std::size_t>(columns_));
            extra.ValueErrors[static_cast<std::size_t>(c)] = std::current_exception();
        }
    }
}

// Worker and loop both use this test, so they agree on the row that ends the run.
bool TReadAheadDataReader::Ends(const TBlock& block, const TRow& row) {
    if (!row.HasNext) return true;
    if (row.Extra < 0) return false;
    const TRowExtra& extra = block.Extras[static_cast<std::size_t>(row.Extra)];
    return extra.HasNextError || extra.HandOver;
}

TReadAheadDataReader::TRow& TReadAheadDataReader::TakeBlock() {
    {
        std::unique_lock guard(lock_);
        if (produced_ == consumed_) {
            loopWaiting_.store(true, std::memory_order_relaxed);
            filled_.wait(guard, [&] { return produced_ > consumed_; });
            loopWaiting_.store(false, std::memory_order_relaxed);
        }
        // The lock covers only the choice of the block. Its rows are then read without it, as the
        // worker won't reuse the slot until Advance raises consumed_.
        block_ = &blocks_[consumed_ % BlockCount];
    }
    rowInBlock_ = 0;
    return block_->Rows.front();
}

bool TReadAheadDataReader::CurrentEnds() {
    const TRow& row = Current();
    return Ends(*block_, row);
}

const TReadAheadDataReader::TRowExtra* TReadAheadDataReader::CurrentExtra() {
    const TRow& row = Current();
    return row.Extra < 0 ? nullptr : &block_->Extras[static_cast<std::size_t>(row.Extra)];
}

// Past the last row of a block, returns it to the worker. References into the block are dead after
// that, so callers copy what they need first.
void TReadAheadDataReader::Advance() {
    if (++rowInBlock_ < block_->Count) return;
    // A block that a long row made big gives its memory back before the writer makes its own
    // copy of that row; a block of ordinary rows closes a little past BlockBytes and keeps
    // its room for the run.
    if (block_->Text.capacity() > 2 * BlockBytes) std::string().swap(block_->Text);
    block_ = nullptr;
    {
        const std::lock_guard guard(lock_);
        ++consumed_;
    }
    emptied_.notify_one();
}

void TReadAheadDataReader::FinishRun() {
    // The worker returns right after publishing the row that ends the rows.
    if (worker_.joinable()) worker_.join();
    // With the join done, the loop may use the inner reader directly, which still stands on the
    // row that ended the run.
    state_ = TState::Done;
}

void TReadAheadDataReader::Replay(int op) {
    const TRowExtra* extra = CurrentExtra();
    if (!extra) return;
    for (const TLogEntry& entry : extra->Logs)
        if (entry.Op == op) entry.Logger->Log(entry.Level, entry.Message);
}

bool TReadAheadDataReader::HasNext() {
    // With directRows_ 2, two calls of Next go straight through and the HasNext after them starts
    // the worker; with 0 the first HasNext does.
    if (state_ == TState::Idle && directNexts_ >= directRows_) Start();
    if (state_ != TState::Running) return Inner->HasNext();
    afterFailedNext_ = false;
    // Most rows have nothing to replay but their values.
    if (const TRow& row = Current(); row.Extra < 0 && row.HasNext) return true;
    Replay(OpHasNext);
    if (!CurrentEnds()) return true;
    const TRowExtra* extra = CurrentExtra();
    const std::exception_ptr error = extra ? extra->HasNextError : nullptr;
    const bool handOver = extra && extra->HandOver;
    FinishRun();
    if (error) std::rethrow_exception(error);
    // A handed-over row exists, so the answer is true; its values now come from the inner reader.
    return handOver;
}

void TReadAheadDataReader::Next() {
    if (state_ == TState::Running) {
        if (const TRow& row = Current(); row.Extra < 0 && row.HasNext) {
            Advance();
            return;
        }
    }
    if (state_ == TState::Running && CurrentEnds()) FinishRun();
    if (state_ != TState::Running) {
        if (state_ == TState::Idle) ++directNexts_;
        Inner->Next();
        return;
    }
    Replay(OpNext);
    const TRowExtra* extra = CurrentExtra();
    const std::exception_ptr error = extra ? extra->NextError : nullptr;
    if (error) {
        // Copied before Advance, which may give the block and this record back to the worker.
        afterNext_ = extra->AfterNext;
        afterFailedNext_ = true;
    }
    Advance();
    if (error) std::rethrow_exception(error);
}

std::int64_t TReadAheadDataReader::GetRowIndex() {
    if (state_ != TState::Running) return Inner->GetRowIndex();
    // Current() is already the next row here, whose index was taken after a later HasNext, so the
    // stored place answers instead.
    if (afterFailedNext_) {
        if (afterNext_.IndexError) std::rethrow_exception(afterNext_.IndexError);
        return afterNext_.Index;
    }
    const TRowExtra* extra = CurrentExtra();
    if (extra && extra->IndexError) std::rethrow_exception(extra->IndexError);
    return Current().Index;
}

std::string TReadAheadDataReader::GetPositionText() {
    if (state_ != TState::Running) return Inner->GetPositionText();
    if (afterFailedNext_) {
        if (afterNext_.TextError) std::rethrow_exception(afterNext_.TextError);
        return afterNext_.Text;
    }
    const TRowExtra* extra = CurrentExtra();
    if (extra && extra->TextError) std::rethrow_exception(extra->TextError);
    return std::string(TextOf(*block_, Current().Position));
}

// A plain cell answers at once. Otherwise the order matters: an ending row gives way to the inner
// reader, then the column is checked, then messages are replayed, and last the stored failure is
// raised, so that a message comes before the exception it led up to. value points into the block,
// or into scratch for a raw cell.
bool TReadAheadDataReader::ReadValue(int column, std::string_view& value, std::string& scratch) {
    const auto cellOf = [&](const TRow& row) {
        const std::uint32_t at = row.FirstCell + static_cast<std::uint32_t>(column);
        value = TextOf(*block_, block_->Cells[at]);
        if (block_->Raw[at] & kRawCell) {
            scratch.clear();
            rawFormat_(value, scratch);
            value = scratch;
        }
        return true;
    };
    if (state_ == TState::Running) {
        const TRow& row = Current();
        if (IsPlain(row, column)) return cellOf(row);
    }
    if (state_ == TState::Running && CurrentEnds()) FinishRun();
    if (state_ != TState::Running) return false;
    if (column < 0 || column >= columns_)
        throw Exception("Column " + std::to_string(column) + " is not read ahead.");
    Replay(column);
    const TRow& row = Current();
    if (const TRowExtra* extra = CurrentExtra(); extra && !extra->ValueErrors.empty()) {
        if (const std::exception_ptr& error = extra->ValueErrors[static_cast<std::size_t>(column)])
            std::rethrow_exception(error);
    }
    return cellOf(row);
}

bool TReadAheadDataReader::ReadText(int column, std::string& text) {
    std::string_view view;
    if (!ReadValue(column, view, text)) return false;
    // A raw cell was formatted into text itself, so copying it onto itself is left out.
    if (view.data() != text.data()) text.assign(view);
    return true;
}

std::string TReadAheadDataReader::FilteredValue(int column) {
    std::string text;
    return ReadText(column, text) ? text : Inner->FilteredValue(column);
}

void TReadAheadDataReader::FilteredValueInto(int column, std::string& value) {
    if (!ReadText(column, value)) Inner->FilteredValueInto(column, value);
}

std::string_view TReadAheadDataReader::FilteredValueView(int column, std::string& scratch) {
    // Most cells: a plain row of the current block, its text as it stands.
    if (block_ && state_ == TState::Running) {
        const TRow& row = block_->Rows[static_cast<std::size_t>(rowInBlock_)];
        if (IsPlain(row, column)) {
            const std::uint32_t at = row.FirstCell + static_cast<std::uint32_t>(column);
            if (!(block_->Raw[at] & kRawCell)) {
                const TSpan cell = block_->Cells[at];
                return std::string_view(block_->Text.data() + cell.Offset, cell.Size);
            }
        }
    }
    std::string_view view;
    return ReadValue(column, view, scratch) ? view : Inner->FilteredValueView(column, scratch);
}

std::string_view TReadAheadDataReader::LastingValueView(int column, std::string& scratch, bool& lasts) {
    // Stays false for a value read ahead, since its block is refilled; otherwise the inner reader
    // decides.
    lasts = false;
    std::string_view view;
    return ReadValue(column, view, scratch) ? view : Inner->LastingValueView(column, scratch, lasts);
}

bool TReadAheadDataReader::TypedNumber(int column, TTypedNumber& out) {
    if (state_ != TState::Running) return Inner->TypedNumber(column, out);
    // A row with a failure or a message, and the end of the rows, take the text's road.
    const TRow& row = Current();
    if (!rawNumber_ || !IsPlain(row, column)) return false;
    const std::uint32_t at = row.FirstCell + static_cast<std::uint32_t>(column);
    if (!(block_->Raw[at] & kRawCell)) return false;
    const std::string_view raw = TextOf(*block_, block_->Cells[at]);
    if (!rawNumber_(raw, out)) return false;
    // The raw view lives in the block, so out.Raw is good until the loop steps past that block;
    // Format turns it into text.
    out.Raw = raw;
    out.Format = rawFormat_;
    return true;
}

bool TReadAheadDataReader::IsNullValue(int column) {
    if (state_ != TState::Running) return Inner->IsNullValue(column);
    if (column < 0 || column >= columns_) return false;
    const TRow& row = Current();
    return (block_->Raw[row.FirstCell + static_cast<std::uint32_t>(column)] & kNullCell) != 0;
}

std::string TReadAheadDataReader::GetFieldText(int column) {
    std::string text;
    return ReadText(column, text) ? text : Inner->GetFieldText(column);
}

std::string TReadAheadDataReader::GetFieldName(int column) {
    if (state_ != TState::Running) return Inner->GetFieldName(column);
    if (column < 0 || column >= columns_)
        throw Exception("Column " + std::to_string(column) + " is not read ahead.");
    const auto c = static_cast<std::size_t>(column);
    if (nameErrors_[c]) std::rethrow_exception(nameErrors_[c]);
    return names_[c];
}

// During the run the count is the one Start took, as asking the inner reader would race with the
// worker.
std::int64_t TReadAheadDataReader::GetRowCount() {
    return state_ == TState::Running ? rowCount_ : Inner->GetRowCount();
}

int TReadAheadDataReader::GetFieldCount() {
    return state_ == TState::Running ? columns_ : Inner->GetFieldCount();
}

bool TReadAheadDataReader::IsRowCountUnknown() {
    return state_ == TState::Running ? rowCountUnknown_ : Inner->IsRowCountUnknown();
}

}  // namespace qm
