#include "excel/component/UNativeExcelObject.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <system_error>
#include <thread>

#include "excel/base/XLSFileStreams.h"
#include "excel/book/XLSBook.h"
#include "excel/model/XLSMask.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "excel/xlsx/XLSReadXLSXSpool.h"
#include "foundation/Exception.h"
#include "foundation/UFormatSettings.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"
#include "foundation/URunHolder.h"

namespace qm {

namespace {

// Hands the file's bytes to the component and reports how many it took; once the progress
// event answers false every further read raises EAbort.
class TWatchedStream : public TStream {
public:
    TWatchedStream(TStream& file, const std::function<bool(double)>& progress)
        : file_(file), progress_(progress), size_(std::max<std::int64_t>(file.GetSize(), 1)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (stopped_ || !progress_(std::min(1.0, static_cast<double>(taken_) / static_cast<double>(size_)))) {
            stopped_ = true;
            throw EAbort();
        }
        const std::int64_t n = file_.Read(buffer, count);
        taken_ += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return file_.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return file_.Seek(offset, origin); }
    std::int64_t GetSize() override { return file_.GetSize(); }

private:
    TStream& file_;
    const std::function<bool(double)>& progress_;
    std::int64_t size_;
    std::int64_t taken_ = 0;
    bool stopped_ = false;
};

// A workbook component as the run reads it: what its reader recovered from (a record
// skipped, a formula never calculated) goes to the run's log; errors still fail the read.
std::shared_ptr<TXLSBook> NewBook(const std::string& file, const TFormatSettings& settings, TLogger& log) {
    auto book = std::make_shared<TXLSBook>(settings);
    book->GetErrors().Filter = {xelMessage, xelHint, xelError, xelFatal, xelDebug};
    book->GetErrors().OnError = [file, &log](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
        log.Warn(file + ": " + text);
    };
    return book;
}

// What the measure of one sheet found: its used area and first-row texts, and the cells kept
// for the rows' pass (nullptr: read the sheet again).
struct TMeasured {
    TXLSCellAreaRec Area;
    bool Ordered = true;
    std::map<std::int32_t, std::string> First;
    std::shared_ptr<TXLSCellSpool> Spool;
};

struct TMeasureStopped {};

// Gives what was freed into glibc's arenas back to the system. Not under AddressSanitizer, whose
// allocator stands in for glibc's: glibc's trim would set up an arena no thread is attached to.
void GiveBackFreedMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

// One pass over a sheet of a workbook read by ReadHead. Raises the read's failure as the open
// does; with stop set, TMeasureStopped at the next cell. bookStays: the book outlives the
// measure's spool, which may then keep views of its shared strings.
TMeasured MeasureSheet(TXLSBook& book, TXLSWorksheet& sheet, const std::string& file, bool bookStays,
                       const std::atomic<bool>* stop = nullptr) {
    TMeasured m;
    m.Area.Row1 = m.Area.Col1 = INT_MAX;
    m.Area.Row2 = m.Area.Col2 = -2147483646;
    std::int32_t row = -1, col = -1;
    // A package's cells are kept for the rows' pass, which then neither inflates nor parses.
    auto spool = TXLSBook::IsBiffFileName(file) ? nullptr : std::make_shared<TXLSCellSpool>();
    if (spool) spool->ViewLastingTexts = bookStays;
    try {
        book.ReadSheetCells(sheet.Index, false, [&](const TXLSCellValue& cell) {
            if (stop && stop->load(std::memory_order_relaxed)) throw TMeasureStopped();
            // A cell before one already read, or read twice, would take its place in the model.
            if (cell.Row < row || (cell.Row == row && cell.Col <= col)) m.Ordered = false;
            row = cell.Row;
            col = cell.Col;
            if (cell.Type == xctBlank) return;
            // A sheet out of order is read again: its cells are not kept.
            if (spool && m.Ordered) spool->Add(cell);
            m.Area.Row1 = std::min(m.Area.Row1, cell.Row);
            m.Area.Row2 = std::max(m.Area.Row2, cell.Row);
            m.Area.Col1 = std::min(m.Area.Col1, cell.Col);
            m.Area.Col2 = std::max(m.Area.Col2, cell.Col);
            if (cell.Row == 0) m.First[cell.Col] = sheet.ValueText(cell, false);
        });
        // A spool that could not be written whole fails the read, as a damaged file does.
        if (m.Ordered && spool && spool->Finish()) m.Spool = std::move(spool);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception("Can not read file \"" + file + "\" as Excel file: " + e.Message());
    }
    return m;
}

}  // namespace

// One read of a workbook and what was measured of its sheets, by worksheet index.
struct TNativeExcelObject::TWorkbookRead {
    std::shared_ptr<TXLSBook> Book;
    std::vector<std::int32_t> RowCounts;  // -1 until counted
    std::vector<TStringList> FirstRows;
    std::vector<bool> FirstRowsKnown;
    std::vector<bool> Measured;  // the used area is known
    // The cells the measure kept for the rows' pass (nullptr: read again).
    std::vector<std::shared_ptr<TXLSCellSpool>> Spools;
    // Event road: the texts of each sheet's first row by column.
    std::vector<std::map<std::int32_t, std::string>> FirstCells;
    // Reading the whole workbook into the model failed: the next opening reads the file again.
    bool Broken = false;

    void Sized(std::size_t count) {
        RowCounts.assign(count, -1);
        FirstRows.assign(count, TStringList());
        FirstRowsKnown.assign(count, false);
        Measured.assign(count, false);
        Spools.assign(count, nullptr);
        FirstCells.assign(count, {});
    }
};

// The sheets of a workbook measured on a few threads of their own while the caller measures the
// first, each thread with its own reading of the workbook's head (own file, own package or
// compound file), so that nothing is shared but the file on disk. What a thread logs is kept
// and logged when the caller takes that sheet, so the log and a failure come in the sheets'
// order, as when they are measured one after the other.
class TNativeExcelObject::TMeasureAhead {
public:
    TMeasureAhead(const std::string& file, const std::vector<std::int32_t>& sheets, unsigned threads)
        : file_(file), settings_(FormatSettings()), log_(TLog::GetLogger("cmdline")) {
        for (const std::int32_t index : sheets) jobs_.push_back(std::make_unique<TJob>(index));
        try {
            for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // No more threads to be had: the sheets no thread takes are measured by the caller.
        }
    }

    ~TMeasureAhead() {
        // A thread stops at its next cell and takes no further sheet.
        stop_ = true;
        for (std::thread& worker : workers_) worker.join();
    }

    // The measure of the sheet at the worksheet index, when a thread or the caller's wait made it:
    // its log is logged here, and its failure raised. False when the caller measures it itself.
    // While the sheet's thread is at it, the caller measures (measureHere) the sheets no thread
    // has started.
    bool Take(std::int32_t index, TMeasured& out, const std::function<TMeasured(std::int32_t)>& measureHere) {
        std::unique_lock<std::mutex> lock(mutex_);
        TJob* job = nullptr;
        for (auto& j : jobs_)
            if (j->Index == index) job = j.get();
        if (!job || job->State == TJob::Taken) return false;
        if (job->State == TJob::Waiting) {
            job->State = TJob::Taken;
            return false;
        }
        const auto finished = [&] { return job->State == TJob::Done || job->State == TJob::Left; };
        while (!finished()) {
            TJob* spare = nullptr;
            for (auto& j : jobs_)
                if (!spare && j->State == TJob::Waiting) spare = j.get();
            if (!spare) {
                changed_.wait(lock, finished);
                break;
            }
            spare->State = TJob::Running;
            lock.unlock();
            MeasureHere(*spare, measureHere);
            lock.lock();
            spare->State = TJob::Done;
        }
        if (job->State == TJob::Left) return false;
        job->State = TJob::Taken;
        lock.unlock();
        for (const TLogged& entry : job->Log) entry.Logger->Log(entry.Level, entry.Message);
        if (job->Failure) std::rethrow_exception(job->Failure);
        out = std::move(job->Result);
        return true;
    }

private:
    struct TLogged {
        TLogger* Logger;
        int Level;
        std::string Message;
    };
    struct TJob {
        explicit TJob(std::int32_t index) : Index(index) {}
        const std::int32_t Index;
        // Left: the thread could not read the workbook's head; Taken: the caller has it.
        enum { Waiting, Running, Done, Left, Taken } State = Waiting;
        TMeasured Result;
        std::exception_ptr Failure;
        std::vector<TLogged> Log;
    };
    // This thread's messages, into the job at hand (nowhere while the head is read: the
    // caller's own reading of it said all there was to say).
    struct TKeep : TLogSink {
        std::vector<TLogged>* Into = nullptr;
        void Take(TLogger& logger, int level, std::string_view message) override {
            if (Into) Into->push_back({&logger, level, std::string(message)});
        }
    };

    // A job measured on the caller's thread, its log kept for its turn as a thread's is.
    static void MeasureHere(TJob& job, const std::function<TMeasured(std::int32_t)>& measure) {
        TKeep keep;
        keep.Into = &job.Log;
        TLogSink* const before = TLogger::ThreadSink();
        TLogger::SetThreadSink(&keep);
        try {
            job.Result = measure(job.Index);
        } catch (...) {
            job.Failure = std::current_exception();
        }
        TLogger::SetThreadSink(before);
    }

    TJob* Next() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return nullptr;
        for (auto& j : jobs_)
            if (j->State == TJob::Waiting) {
                j->State = TJob::Running;
                return j.get();
            }
        return nullptr;
    }

    void Run() {
        TKeep keep;
        TLogger::SetThreadSink(&keep);
        std::shared_ptr<TXLSBook> book;
        bool headless = false;
        while (TJob* job = Next()) {
            if (!book && !headless) {
                try {
                    book = NewBook(file_, settings_, log_);
                    book->SetFilename(file_);
                    // Sheets measured at once take the cores their rows' threads would.
                    book->RowsFilledAside = false;
                    if (!book->ReadHead(file_) || !book->HeadOnly()) headless = true;
                } catch (...) {
                    headless = true;
                }
            }
            bool stopped = false;
            if (!headless) {
                keep.Into = &job->Log;
                try {
                    TXLSWorksheet* sheet = book->Items(job->Index);
                    if (sheet) job->Result = MeasureSheet(*book, *sheet, file_, false, &stop_);
                    else headless = true;
                } catch (const TMeasureStopped&) {
                    stopped = true;
                } catch (...) {
                    job->Failure = std::current_exception();
                }
                keep.Into = nullptr;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job->State = headless || stopped ? TJob::Left : TJob::Done;
            }
            changed_.notify_all();
            if (stopped) break;
        }
        // What the thread freed stays resident in its malloc arena (one trims itself only past a
        // threshold that freeing large blocks raises): given back once its workbook is gone.
        const bool measured = book != nullptr;
        book.reset();
        if (measured) GiveBackFreedMemory();
        TLogger::SetThreadSink(nullptr);
    }

    const std::string file_;
    const TFormatSettings settings_;
    TLogger& log_;
    std::vector<std::unique_ptr<TJob>> jobs_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
};

// The rows of one sheet of a workbook read by ReadHead: the cells its measure kept, decoded as
// the reader asks for them, or the sheet parsed again on a thread of its own a few blocks ahead
// of the reader, which formats the cells it asks for. Rows without cells are not handed on.
// Blocks go back and forth between the two threads and keep their memory.
class TNativeExcelObject::TSheetStream {
public:
    // Rows one after the other: a row's cells are Cells[Starts[i]] to Cells[Starts[i + 1]).
    struct TBlock {
        std::vector<std::int32_t> Rows;
        std::vector<std::uint32_t> Starts{0};
        std::vector<TXLSCellValue> Cells;
        // Where each cell's text starts in Texts; kLasting for a text that stays where it is.
        std::vector<std::size_t> TextAt;
        std::string Texts;

        void Clear() {
            Rows.clear();
            Starts.assign(1, 0);
            Cells.clear();
            TextAt.clear();
            Texts.clear();
        }
        void Add(const TXLSCellValue& cell) {
            if (Rows.empty() || Rows.back() != cell.Row) {
                Rows.push_back(cell.Row);
                Starts.push_back(Starts.back());
            }
            Cells.push_back(cell);
            if (cell.TextLasts || cell.Text.empty()) {
                TextAt.push_back(kLasting);
            } else {
                TextAt.push_back(Texts.size());
                Texts.append(cell.Text);
            }
            ++Starts.back();
        }
        // The cell with its text.
        TXLSCellValue Cell(std::size_t i) const {
            TXLSCellValue value = Cells[i];
            if (TextAt[i] != kLasting) value.Text = std::string_view(Texts).substr(TextAt[i], value.Text.size());
            return value;
        }
        bool Full() const { return Rows.size() >= BlockRows || Texts.size() >= BlockTextBytes; }
    };
    static constexpr std::size_t kLasting = SIZE_MAX;

    TSheetStream(TXLSBook& book, TXLSWorksheet& sheet, std::shared_ptr<TXLSCellSpool> spool)
        : Index(sheet.Index), book_(book), spool_(std::move(spool)) {
        // The cells the measure kept are decoded by the reader's own thread as it asks for them:
        // handing them between threads costs more than decoding them. A sheet read again is
        // parsed on a thread of its own.
        if (!spool_) worker_ = std::thread([this] { Run(); });
    }

    ~TSheetStream() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    // The block holding row `row` (0-based) and the row's place in it, nullptr when the row has
    // no cells. Rows are asked for in order: the rows before it are passed for good.
    const TBlock* Seek(std::int32_t row, std::size_t& at) {
        Position = row;
        for (;;) {
            if (taken_ && at_ < taken_->Rows.size()) {
                const std::int32_t next = taken_->Rows[at_];
                if (next == row) {
                    at = at_;
                    return taken_.get();
                }
                if (next > row) return nullptr;
                ++at_;
                continue;
            }
            if (!Take()) return nullptr;
        }
    }

    const std::int32_t Index;
    std::int32_t Position = -1;
    // Where StreamedCell's last look ended: the row and column asked for, and the index of the
    // first cell of that row after the column. A row is in one block only.
    std::int32_t CursorRow = -1;
    std::int32_t CursorCol = -1;
    std::uint32_t CursorNext = 0;

private:
    static constexpr std::size_t BlockRows = 512;
    static constexpr std::size_t BlockTextBytes = 1 << 20;
    static constexpr std::size_t MaxBlocks = 4;
    struct TStopped {};

    // The next block into taken_; false at the end of the sheet.
    bool Take() {
        if (spool_) return TakeKept();
        std::unique_lock<std::mutex> lock(mutex_);
        if (taken_) {
            spare_.push_back(std::move(taken_));
            taken_.reset();
        }
        changed_.notify_all();
        changed_.wait(lock, [this] { return !blocks_.empty() || done_; });
        if (blocks_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return false;
        }
        taken_ = std::move(blocks_.front());
        blocks_.pop_front();
        at_ = 0;
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // The next rows of the kept cells into taken_, on the caller's thread. A failed read fails
    // every read after it, as on the parsing thread: no row after it is read from where it left.
    bool TakeKept() {
        if (failure_) std::rethrow_exception(failure_);
        try {
            if (!taken_) taken_ = std::make_unique<TBlock>();
            taken_->Clear();
            at_ = 0;
            if (!kept_) kept_ = std::make_unique<TXLSCellSpool::TReader>(*spool_);
            // The first cell of the block's rows, read with the rows before it.
            if (carried_) taken_->Add(carry_);
            carried_ = false;
            while (kept_->Next(carry_)) {
                if (carry_.Type == xctBlank) continue;
                if (taken_->Full() && taken_->Rows.back() != carry_.Row) {
                    carried_ = true;
                    return true;
                }
                taken_->Add(carry_);
            }
            return !taken_->Rows.empty();
        } catch (...) {
            if (taken_) taken_->Clear();
            failure_ = std::current_exception();
            throw;
        }
    }

    // Hands the filled block over and gives a cleared one back.
    void Hand(std::unique_ptr<TBlock>& block) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return blocks_.size() < MaxBlocks || stop_; });
        if (stop_) throw TStopped();
        blocks_.push_back(std::move(block));
        if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        changed_.notify_all();
        if (!block) block = std::make_unique<TBlock>();
        block->Clear();
    }

    // The measure of the sheet said what there was to say about it (the same cells, read
    // before): what this thread would log again goes nowhere.
    struct TSilence : TLogSink {
        void Take(TLogger&, int, std::string_view) override {}
    };

    void Run() {
        TSilence silence;
        TLogger::SetThreadSink(&silence);
        auto block = std::make_unique<TBlock>();
        try {
            const auto take = [&](const TXLSCellValue& cell) {
                if (cell.Type == xctBlank) return;
                if (block->Full() && block->Rows.back() != cell.Row) Hand(block);
                block->Add(cell);
            };
            book_.ReadSheetCells(Index, true, take);
            if (!block->Rows.empty()) Hand(block);
        } catch (const TStopped&) {
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    TXLSBook& book_;
    std::shared_ptr<TXLSCellSpool> spool_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<TBlock>> blocks_;
    std::vector<std::unique_ptr<TBlock>> spare_;
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr failure_;
    std::unique_ptr<TBlock> taken_;  // the reader's block
    std::size_t at_ = 0;
    // The kept cells as the reader takes them, and the cell read past the last block's rows.
    std::unique_ptr<TXLSCellSpool::TReader> kept_;
    TXLSCellValue carry_;
    bool carried_ = false;
};

TNativeExcelObject::TNativeExcelObject() : Book(std::make_shared<TXLSBook>()), read_(std::make_shared<TWorkbookRead>()) {
    read_->Book = Book;
}

TNativeExcelObject::~TNativeExcelObject() {
    // The threads measuring ahead read through what the object holds: they end first.
    ahead_.reset();
}

void TNativeExcelObject::OpenFile() {
    current_ = nullptr;
    stream_.reset();
    TRunHolder* holder = Holder ? Holder.get() : TRunHolder::Current();
    std::shared_ptr<TWorkbookRead> read = holder ? holder->Find<TWorkbookRead>(FileName) : nullptr;
    // The sheets measured ahead go on for the same read.
    if (read != read_) ahead_.reset();
    if (!read || read->Broken) {
        // The previous workbook's memory goes first (unless a holder keeps it).
        ahead_.reset();
        read_.reset();
        Book.reset();
        try {
            read = ReadWorkbook();
        } catch (...) {
            // A failed read leaves an empty workbook, as a new object has.
            read_ = std::make_shared<TWorkbookRead>();
            read_->Book = Book = std::make_shared<TXLSBook>();
            throw;
        }
        if (holder) holder->Keep(FileName, read);
    }
    read_ = std::move(read);
    Book = read_->Book;
}

std::shared_ptr<TNativeExcelObject::TWorkbookRead> TNativeExcelObject::ReadWorkbook() {
    ++reads_;
    // A new component, whose texts follow the process's format settings as they are now.
    auto read = std::make_shared<TWorkbookRead>();
    read->Book = NewBook(FileName, FormatSettings(), TLog::GetLogger("cmdline"));
    TXLSBook& book = *read->Book;
    try {
        book.SetFilename(FileName);
        if (OnReadProgress && !TXLSBook::IsBiffFileName(FileName))
            ReadWatched(book);
        else if (!Streamed || !book.ReadHead(FileName))
            book.Read();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception("Can not read file \"" + FileName + "\" as Excel file: " + e.Message());
    }
    read->Sized(static_cast<std::size_t>(std::max(book.Count(), 0)));
    return read;
}

void TNativeExcelObject::ReadModel() {
    ahead_.reset();
    stream_.reset();
    current_ = nullptr;
    try {
        Book->Read();
    } catch (const Exception& e) {
        read_->Broken = true;
        throw Exception("Can not read file \"" + FileName + "\" as Excel file: " + e.Message());
    }
    // The used areas were the event road's; the counts and texts found stay right.
    read_->Measured.assign(read_->Measured.size(), false);
    read_->Spools.assign(read_->Spools.size(), nullptr);
}

bool TNativeExcelObject::MeasureCells(TXLSWorksheet& sheet) {
    const auto at = static_cast<std::size_t>(sheet.Index);
    MeasureAhead(sheet.Index);
    TMeasured m;
    const auto measureHere = [this](std::int32_t index) {
        TXLSWorksheet* other = Book->Items(index);
        if (!other) throw Exception("No sheet " + std::to_string(index) + " in " + FileName);
        return MeasureSheet(*Book, *other, FileName, true);
    };
    if (!ahead_ || !ahead_->Take(sheet.Index, m, measureHere)) m = MeasureSheet(*Book, sheet, FileName, true);
    if (!m.Ordered) return false;
    read_->FirstCells.at(at) = std::move(m.First);
    sheet.Sheet.SetDimension(m.Area);
    read_->Spools.at(at) = std::move(m.Spool);
    return true;
}

unsigned TNativeExcelObject::DefaultMeasureThreads() {
    // A package's thread inflates on a second one: leave room for the caller's pair.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(3u, cores > 2 ? cores / 2 - 1 : 0u);
}

void TNativeExcelObject::MeasureAhead(std::int32_t first) {
    if (ahead_ || MeasureThreads == 0) return;
    std::vector<std::int32_t> others;
    for (std::int32_t i = 0; i < Book->Count(); ++i)
        if (i != first && !read_->Measured.at(static_cast<std::size_t>(i))) others.push_back(i);
    if (others.empty()) return;
    // Each thread holds the shared strings again: only for a workbook where they are few.
    const TXssDataSST& strings = Book->Model().SharedStrings();
    std::size_t bytes = 0;
    for (std::int32_t i = 0; i < strings.Count() && bytes <= MeasureAheadStringBytes; ++i)
        if (strings.GetItems(i)) bytes += sizeof(TXLSString) + strings.GetItemView(i).size();
    if (bytes > MeasureAheadStringBytes) return;
    const unsigned threads = std::min<std::size_t>(MeasureThreads, others.size());
    ahead_ = std::make_unique<TMeasureAhead>(FileName, others, threads);
}

bool TNativeExcelObject::StreamedCell(std::int32_t row, std::int32_t col, TXLSCellValue& cell) {
    TXLSWorksheet& sheet = *Current();
    if (!stream_ || stream_->Index != sheet.Index || row < stream_->Position) {
        stream_.reset();
        // The measures and the sheet read before freed their buffers into arenas that keep them
        // resident: given back before this sheet's are made.
        GiveBackFreedMemory();
        stream_ = std::make_unique<TSheetStream>(*Book, sheet, read_->Spools.at(static_cast<std::size_t>(sheet.Index)));
    }
    std::size_t at = 0;
    const TSheetStream::TBlock* block = stream_->Seek(row, at);
    if (!block) return false;
    // The columns of a row come in order: each is looked for from where the one before it was,
    // so that a row's cells are passed once, not once per column.
    TSheetStream& s = *stream_;
    std::uint32_t i = row == s.CursorRow && col > s.CursorCol ? s.CursorNext : block->Starts[at];
    const std::uint32_t end = block->Starts[at + 1];
    while (i < end && block->Cells[i].Col < col) ++i;
    s.CursorRow = row;
    s.CursorCol = col;
    s.CursorNext = i;
    if (i == end || block->Cells[i].Col != col) return false;
    s.CursorNext = i + 1;
    cell = block->Cell(i);
    return true;
}

bool TNativeExcelObject::AppendStreamedText(std::int32_t row, std::int32_t col, std::string& out,
                                            std::string_view* view) {
    TXLSCellValue cell;
    if (!StreamedCell(row, col, cell)) return false;
    TXLSWorksheet& sheet = *Current();
    if (view && cell.TextLasts && sheet.TextAsItStands(cell)) {
        *view = cell.Text;
        return true;
    }
    // Formatted here, on the reader's thread, while the sheet's thread parses on.
    sheet.AppendValueText(out, cell, true, true);
    return false;
}

bool TNativeExcelObject::AppendNumberOrText(std::int32_t row, std::int32_t column, std::string& out) {
    if (!Book->HeadOnly()) return TExcelObject::AppendNumberOrText(row, column, out);
    TXLSCellValue cell;
    if (!StreamedCell(row - 1, column - 1, cell)) return false;
    TXLSWorksheet& sheet = *Current();
    if (sheet.Workbook.Settings.DecimalSeparator == '.' && sheet.IsGeneralNumber(cell)) {
        char bytes[sizeof cell.Number];
        std::memcpy(bytes, &cell.Number, sizeof bytes);
        out.append(bytes, sizeof bytes);
        return true;
    }
    double serial = 0;
    bool withTime = false;
    if (IsoDateOf(sheet, cell, serial, withTime)) {
        AppendIsoDateRaw(out, serial, withTime);
        return true;
    }
    sheet.AppendValueText(out, cell, true, true);
    return false;
}

bool TNativeExcelObject::IsoDate(std::int32_t row, std::int32_t column, double& serial, bool& withTime) {
    if (!Book->HeadOnly()) return false;
    TXLSCellValue cell;
    return StreamedCell(row - 1, column - 1, cell) && IsoDateOf(*Current(), cell, serial, withTime);
}

bool TNativeExcelObject::IsoDateOf(TXLSWorksheet& sheet, const TXLSCellValue& cell, double& serial,
                                   bool& withTime) {
    if (cell.Type != xctFloat && cell.Type != xctFloatFormula) return false;
    const char form = IsoDateForm(sheet, cell.Style);
    if (form == 0) return false;
    // A 1904 workbook counts from 1904-01-01, serial 1462 of the 1900 count.
    serial = sheet.Workbook.Date1904() ? cell.Number + 1462 : cell.Number;
    if (!IsIsoDateSerial(serial)) return false;
    withTime = form == 'T';
    return true;
}

char TNativeExcelObject::IsoDateForm(TXLSWorksheet& sheet, std::int32_t style) {
    TXssNumberFormat* format = sheet.NumberFormatOf(style);
    if (!format) return 0;
    const char timeSeparator = sheet.Workbook.Settings.TimeSeparator;
    for (const TIsoDateForm& known : isoForms_)
        if (known.Index == format->Index && known.TimeSeparator == timeSeparator &&
            known.Code == format->GetFormatString())
            return known.Form;
    TIsoDateForm& entry = isoForms_[nextIsoForm_++ % std::size(isoForms_)];
    entry.Index = format->Index;
    entry.TimeSeparator = timeSeparator;
    entry.Code = format->GetFormatString();
    entry.Form = 0;
    // The built-in date formats show the session's own date and time forms.
    if (format->Index == 14 || format->Index == 20 || format->Index == 22 || TXLSWorksheet::IsGeneralFormat(format))
        return 0;
    TExcelMask& mask = format->GetMask(sheet.Workbook.Settings);
    const TMaskSection& section = mask.Section(0);
    // One section: every serial of a date is shown by it.
    if (!section.Present || mask.Section(1).Present || mask.Section(2).Present || mask.Section(3).Present ||
        !(section.Flags & TMaskSection::fDate) || section.TimeDecimals != 0)
        return 0;
    const auto literal = [](const TMaskData& m, char c) {
        return m.Kind == mkChar && m.Char == static_cast<char32_t>(c) && m.Text == std::string_view(&c, 1);
    };
    const std::vector<TMaskData>& t = section.Tokens;
    const bool date = t.size() >= 5 && t[0].Kind == mkYear4 && literal(t[1], '-') && t[2].Kind == mkMonth2 &&
                      literal(t[3], '-') && t[4].Kind == mkDay2;
    if (date && t.size() == 5) return entry.Form = 'D';
    // ':' shows the session's time separator.
    const auto colon = [&](const TMaskData& m) { return m.Kind == mkChar && m.Char == ':' && timeSeparator == ':'; };
    if (date && t.size() == 11 && literal(t[5], ' ') && t[6].Kind == mkHour2 && colon(t[7]) &&
        t[8].Kind == mkMinute2 && colon(t[9]) && t[10].Kind == mkSecond2)
        return entry.Form = 'T';
    return 0;
}

bool TNativeExcelObject::GeneralNumber(std::int32_t row, std::int32_t column, double& number) {
    TXLSWorksheet& sheet = *Current();
    if (sheet.Workbook.Settings.DecimalSeparator != '.') return false;
    if (!Book->HeadOnly()) return sheet.GeneralNumberAt(column - 1, row - 1, number);
    TXLSCellValue cell;
    if (!StreamedCell(row - 1, column - 1, cell) || !sheet.IsGeneralNumber(cell)) return false;
    number = cell.Number;
    return true;
}

void TNativeExcelObject::ReadWatched(TXLSBook& book) {
    // What the component's own file read does with a name it does not take for BIFF.
    TReadFileStream file(FileName);
    TWatchedStream watched(file, OnReadProgress);
    book.LoadFromStream(watched, true);
    OnReadProgress(1.0);
}

bool TNativeExcelObject::IsSheetSkipped(std::int32_t index) {
    return RowCounts[SheetNames[static_cast<std::size_t>(index)]] == 0;
}

void TNativeExcelObject::LoadSheetNames() {
    SheetNames.Clear();
    for (std::int32_t i = 0; i < Book->Count(); ++i) SheetNames.Add(Book->Items(i)->GetName());
}

TXLSWorksheet* TNativeExcelObject::SheetOf(std::int32_t index) const {
    TXLSWorksheet* sheet = Book->Find(SheetNames[static_cast<std::size_t>(index)]);
    if (!sheet) throw Exception("No Sheet \"" + SheetNames[static_cast<std::size_t>(index)] + "\" in " + FileName);
    return sheet;
}

void TNativeExcelObject::Measure(TXLSWorksheet& sheet) {
    // A walk over every cell of the sheet: once per read, not once per question.
    const auto at = static_cast<std::size_t>(sheet.Index);
    if (read_->Measured.at(at)) return;
    if (Book->HeadOnly()) {
        stream_.reset();
        if (MeasureCells(sheet)) {
            read_->Measured[at] = true;
            return;
        }
        ReadModel();
        TXLSWorksheet& stored = *Book->Items(static_cast<std::int32_t>(at));
        stored.CalcDimensions();
        read_->Measured[at] = true;
        return;
    }
    sheet.CalcDimensions();
    read_->Measured[at] = true;
}

std::int32_t TNativeExcelObject::GetSheetRowCount(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    std::int32_t& known = read_->RowCounts.at(static_cast<std::size_t>(sheet->Index));
    if (known < 0) {
        Measure(*sheet);
        sheet = SheetOf(index);
        // An empty sheet's last row is far below zero.
        known = std::max<std::int64_t>(std::int64_t{sheet->LastRow()} + 1, 0);
    }
    return known;
}

TStringList TNativeExcelObject::GetSheetFirstRow(std::int32_t index) {
    TXLSWorksheet* sheet = SheetOf(index);
    const auto at = static_cast<std::size_t>(sheet->Index);
    if (!read_->FirstRowsKnown.at(at)) {
        Measure(*sheet);
        sheet = SheetOf(index);
        TStringList& row = read_->FirstRows[at];
        const auto& cells = read_->FirstCells[at];
        for (std::int32_t col = 0; col <= sheet->LastCol(); ++col) {
            if (!Book->HeadOnly()) {
                row.Add(sheet->AsString(col, 0));
            } else {
                const auto it = cells.find(col);
                row.Add(it == cells.end() ? std::string() : it->second);
            }
        }
        read_->FirstRowsKnown[at] = true;
    }
    return read_->FirstRows[at];
}

void TNativeExcelObject::SetCurrentSheet(std::int32_t index) {
    CurrentSheetIndex = index;
    current_ = nullptr;
}

void TNativeExcelObject::EndRead() {
    stream_.reset();
}

TXLSWorksheet* TNativeExcelObject::Current() {
    if (!current_) current_ = SheetOf(CurrentSheetIndex);
    return current_;
}

TValue TNativeExcelObject::GetValue(std::int32_t row, std::int32_t column) {
    // The event road keeps formatted texts only: a value needs the model.
    if (Book->HeadOnly()) ReadModel();
    return Current()->AsVariant(column - 1, row - 1);
}

std::string TNativeExcelObject::GetText(std::int32_t row, std::int32_t column) {
    if (Book->HeadOnly()) ReadModel();
    return Current()->AsString(column - 1, row - 1);
}

std::string TNativeExcelObject::GetFormattedText(std::int32_t row, std::int32_t column) {
    if (!Book->HeadOnly()) return Current()->AsLoadString(column - 1, row - 1);
    std::string text;
    AppendStreamedText(row - 1, column - 1, text);
    return text;
}

void TNativeExcelObject::AppendFormattedText(std::int32_t row, std::int32_t column, std::string& out) {
    if (!Book->HeadOnly()) {
        out += Current()->AsLoadString(column - 1, row - 1);
        return;
    }
    AppendStreamedText(row - 1, column - 1, out);
}

bool TNativeExcelObject::AppendOrViewFormattedText(std::int32_t row, std::int32_t column, std::string& out,
                                                   std::string_view& view) {
    if (!Book->HeadOnly()) {
        out += Current()->AsLoadString(column - 1, row - 1);
        return false;
    }
    return AppendStreamedText(row - 1, column - 1, out, &view);
}

}  // namespace qm
