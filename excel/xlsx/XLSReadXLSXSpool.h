#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xlsx/XLSReadXLSX.h"

namespace qm {

class TBlockPipe;

// The cells the first pass over a sheet decoded, kept in a compact form, so that the pass that
// hands the rows over replays them instead of inflating and parsing the sheet a second time:
// in memory while small, past MemoryUpTo in an unnamed temporary file that the spools share
// (what a spool wrote is gone with it whatever happens), so that memory stays at a few buffers
// whatever the sheet's size, and a workbook of many sheets holds one file descriptor. Each
// cell carries its type (number, text, boolean, error; dates are numbers with their style) and
// its value as read. A spool that cannot be written whole (no temporary file, a full disk)
// fails the read with a message that says so: rows are never left out.
class TXLSCellSpool {
public:
    // Where the bytes go: an unnamed file in the temporary folder unless tests put a stream of
    // their own in its place (nullptr: no file could be made).
    using TOpen = std::function<std::unique_ptr<TStream>()>;
    static TOpen Open;

    TXLSCellSpool();
    ~TXLSCellSpool();
    TXLSCellSpool(const TXLSCellSpool&) = delete;
    TXLSCellSpool& operator=(const TXLSCellSpool&) = delete;

    // Raises once a write of the spool failed (it may be found a few cells late, the file being
    // written on a thread of its own).
    void Add(const TXLSCellValue& cell);
    // Ends the writing; raises when any of it failed.
    bool Finish();
    bool Usable() const { return finished_ && !failed_; }
    // Kept in memory up to this many bytes (tests lower it to reach the file with small sheets).
    static int64_t MemoryUpTo;
    // The cells in the order they were added, one at a time. A long text stays where it lies
    // while the spool lives (TextLasts on): one that lasted as it was added (a shared string) is
    // kept as a view of it, any other is read once into a text of the spool's own. Shorter texts
    // are valid until the next cell is read (TextLasts off). Raises when a read of the file
    // fails. One reader at a time.
    class TReader {
    public:
        explicit TReader(TXLSCellSpool& spool);
        // The next cell; false after the last.
        bool Next(TXLSCellValue& cell);

    private:
        TXLSCellSpool& spool_;
        std::string block_;
        int64_t left_ = 0;
        std::size_t at_ = 0;  // the first byte of block_ not yet taken
        int32_t row_ = 0;
    };

    // From this long on, a text that lasts is kept as a view rather than written.
    static constexpr std::size_t ViewFrom = 4096;
    // Off where the texts' workbook goes before the spool does (a sheet measured on a thread
    // with a workbook of its own): every text is written.
    bool ViewLastingTexts = true;

    // A stream of the unnamed read-write file in the temporary folder that the spools share;
    // nullptr when none can be made.
    static std::unique_ptr<TStream> OpenTemporary();

private:
    // Straight to the file; a short or failing write makes the spool unusable.
    void Put(const char* bytes, std::size_t count);
    void Fail(const std::string& why);
    [[noreturn]] void RaiseFailure() const;

    std::unique_ptr<TStream> file_;
    int64_t size_ = 0;
    int32_t lastRow_ = 0;
    bool finished_ = false;
    bool inMemory_ = true;  // file_ is a memory stream
    std::string error_;     // why the spool failed, set before failed_
    std::atomic<bool> failed_{false};
    // The buffers on their way to the file, written on a thread of their own.
    std::unique_ptr<TBlockPipe> pipe_;
    std::vector<std::string_view> views_;      // the long texts that last, by their number
    std::map<int64_t, std::string> ownTexts_;  // the long texts read once, by their place in the file
};

}  // namespace qm
