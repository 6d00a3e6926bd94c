#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/UFilterDataReader.h"
#include "foundation/ULogger.h"

namespace qm {

// Reads the inner reader's rows on a worker thread, a bounded number of rows
// ahead of the record loop, and replays them in order exactly as the inner
// reader gave them: each column's value or exception, the row index and
// position text, the exceptions of HasNext and Next, and what the inner
// reader logged meanwhile (logged again at the call that caused it). Only
// for an inner reader whose CanReadAhead holds, since GetFieldText replays
// the values too. Reading ahead starts at the first HasNext after the direct
// rows (see the constructor); before it, and
// once the rows have ended (HasNext false or failing) or a row too long to copy
// has come, every call goes to the inner reader. Open, Close and destruction stop and join the worker.
class TReadAheadDataReader : public TFilterDataReader {
    QM_CLASS(TReadAheadDataReader)
public:
    // Rows are handed over in blocks of at most BlockRows rows, closed early
    // once their texts pass BlockBytes (long LOB texts); BlockCount blocks
    // bound what is read ahead.
    static constexpr int BlockRows = 1024;
    static constexpr std::size_t BlockBytes = 4 << 20;
    static constexpr int BlockCount = 4;
    // Rows a block has room for at first; it doubles as rows come, up to BlockRows.
    static constexpr int FirstBlockRows = 16;
    // A row whose texts pass this (a cell of many MiB) is not read ahead: it would be held
    // twice. The loop reads it and the rest from the inner reader.
    static constexpr std::size_t HandOverBytes = 4 * BlockBytes;

    // The first directRows rows come straight from the inner reader, and the worker starts at the
    // HasNext after them: a source of a few rows is over before a thread would have started.
    explicit TReadAheadDataReader(TDataReader* inner, int directRows = 0);
    ~TReadAheadDataReader() override;
    TReadAheadDataReader(const TReadAheadDataReader&) = delete;
    TReadAheadDataReader& operator=(const TReadAheadDataReader&) = delete;

    std::int64_t GetRowIndex() override;
    std::string GetPositionText() override;
    // The inner reader's: the debug log stays as it is without reading ahead.
    std::string Describe() override { return Inner->Describe(); }
    void Open() override;
    void OpenAll() override;
    void OpenFirst(std::int64_t rowCount) override;
    void Close() override;
    // Only before reading ahead starts; raises afterwards, since the inner
    // reader has moved on.
    void GotoIndex(std::int64_t rowIndex) override;
    bool HasNext() override;
    void Next() override;
    // Taken once when reading ahead starts, as are the counts below.
    std::string GetFieldName(int column) override;
    std::string GetFieldText(int column) override;
    std::string FilteredValue(int column) override;
    bool IsNullValue(int column) override;
    // A cell read ahead in the inner reader's raw form that RawNumber reads as a number.
    bool TypedNumber(int column, TTypedNumber& out) override;
    void FilteredValueInto(int column, std::string& value) override;
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // A value read ahead lasts no longer than its block; the inner reader's own may.
    std::string_view LastingValueView(int column, std::string& scratch, bool& lasts) override;
    std::int64_t GetRowCount() override;
    int GetFieldCount() override;
    bool IsRowCountUnknown() override;
    bool CanReadAhead() override { return false; }

    // True while the worker runs or its rows are being replayed.
    bool IsReadingAhead() const { return state_ == TState::Running; }

private:
    enum class TState { Idle, Running, Done };

    // What GetRowIndex and GetPositionText gave at one point.
    struct TPlace {
        std::int64_t Index = 0;
        std::exception_ptr IndexError;
        std::string Text;
        std::exception_ptr TextError;
    };
    struct TLogEntry {
        int Op;  // a column, or OpHasNext, OpNext
        TLogger* Logger;
        int Level;
        std::string Message;
    };
    // The rare parts of a row: failures and messages.
    struct TRowExtra {
        std::exception_ptr HasNextError;
        std::exception_ptr IndexError;
        std::exception_ptr TextError;
        std::vector<std::exception_ptr> ValueErrors;  // empty when every value was read
        std::exception_ptr NextError;
        TPlace AfterNext;  // only when Next failed
        bool HandOver = false;  // the row is left to the inner reader, which stays on it
        std::vector<TLogEntry> Logs;
    };
    using TSpan = TTextSpan;
    // One step of the inner reader: HasNext, the place, the values, Next.
    // Texts live in the block's Text so that the rows cross to the loop's
    // thread in a few cache lines.
    struct TRow {
        bool HasNext = false;
        std::int64_t Index = 0;  // after HasNext
        TSpan Position{};        // after HasNext
        std::uint32_t FirstCell = 0;
        int Extra = -1;  // into the block's Extras
    };
    // Apart in the cache: the worker fills one block while the loop reads another.
    struct alignas(64) TBlock {
        std::vector<TRow> Rows;
        int Count = 0;
        std::string Text;
        std::vector<TSpan> Cells;
        // Per cell: kRawCell when its text is the inner reader's raw form, formatted by the
        // loop; kNullCell when the value is NULL.
        std::vector<std::uint8_t> Raw;
        std::vector<TRowExtra> Extras;
        int ExtraCount = 0;
    };
    class TRowLogSink;

    static constexpr std::uint8_t kRawCell = 1;
    static constexpr std::uint8_t kNullCell = 2;
    static constexpr int OpHasNext = -1;
    static constexpr int OpNext = -2;

    void Start();
    // Stops and joins the worker and forgets the rows read ahead.
    void Reset();
    void Work();
    // One step into the block's next row; true when the rows end with it.
    // Room for rows rows in the block (never less than it has).
    void Size(TBlock& block, int rows);
    bool ReadRow(TBlock& block, TRowLogSink& sink);
    // The row's values one by one, each with its own failure and messages.
    void ReadValues(TBlock& block, TRow& row, TRowLogSink& sink);
    static TRowExtra& ExtraOf(TBlock& block, TRow& row);
    static std::string_view TextOf(const TBlock& block, TSpan span) {
        return std::string_view(block.Text).substr(span.Offset, span.Size);
    }
    // A cell of a row read without failure or message: its text answers.
    bool IsPlain(const TRow& row, int column) const {
        return row.Extra < 0 && row.HasNext && column >= 0 && column < columns_;
    }
    // The row being replayed; waits for the worker when none is ready.
    TRow& Current() { return block_ ? block_->Rows[static_cast<std::size_t>(rowInBlock_)] : TakeBlock(); }
    TRow& TakeBlock();
    const TRowExtra* CurrentExtra();
    bool CurrentEnds();
    static bool Ends(const TBlock& block, const TRow& row);
    void Advance();
    // The rows ended: the worker has returned and the inner reader takes over.
    void FinishRun();
    // True with the current row's value in `value` (formatted into scratch
    // when the cell is raw); false once the rows ended, when the inner reader
    // answers.
    bool ReadValue(int column, std::string_view& value, std::string& scratch);
    // The same value copied into text.
    bool ReadText(int column, std::string& text);
    void Replay(int op);

    TState state_ = TState::Idle;
    const std::int64_t directRows_;
    std::int64_t directNexts_ = 0;  // rows the loop stepped past in the inner reader before starting
    int columns_ = 0;
    TRawFormat rawFormat_ = nullptr;  // the inner reader's, when it gives raw values
    TRawNumber rawNumber_ = nullptr;
    std::int64_t rowCount_ = 0;
    bool rowCountUnknown_ = false;
    std::vector<std::string> names_;
    std::vector<std::exception_ptr> nameErrors_;

    std::array<TBlock, BlockCount> blocks_;
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable filled_;   // the worker published a block
    std::condition_variable emptied_;  // the loop gave a block back
    std::uint64_t produced_ = 0;       // blocks published; guarded by lock_
    std::uint64_t consumed_ = 0;       // blocks given back; guarded by lock_
    std::atomic<bool> stop_{false};    // set under lock_
    std::atomic<bool> loopWaiting_{false};
    std::string scratch_;  // the worker's, for readers that give no view

    // The loop's side, on lines of its own.
    alignas(64) TBlock* block_ = nullptr;
    int rowInBlock_ = 0;
    bool afterFailedNext_ = false;  // until the next HasNext, the place is afterNext_
    TPlace afterNext_;
};

}  // namespace qm
