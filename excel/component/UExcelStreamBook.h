#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

class TCompressionStream;
class TSafeFileWriteStream;
class TXLSZipArchive;
class TXgdWriteXML;

namespace xlsx {
class TXGDDocXLSX;
}  // namespace xlsx

// A new .xlsx workbook written as its rows arrive, for unloads that make a new file: each
// sheet's rows go straight into its package member, one sheet after the other. A text that
// repeats is written once into the shared-string table, which is kept in memory up to a
// budget; a text new once the table is full is written into its cell (an inline string). So
// the memory a run takes does not grow with its rows, and nothing is copied twice. Sheets
// past 4 GiB get ZIP64 records. The package is written beside the target and put in place by
// Commit; without Commit nothing of it remains.
class TXLSXStreamBook {
public:
    explicit TXLSXStreamBook(const std::string& fileName);
    ~TXLSXStreamBook();
    TXLSXStreamBook(const TXLSXStreamBook&) = delete;
    TXLSXStreamBook& operator=(const TXLSXStreamBook&) = delete;

    // The sheets in workbook order.
    const std::vector<std::string>& SheetNames() const { return order_; }
    // Ends the sheet being written and starts a new one, inserted at position in the workbook.
    void AddSheet(const std::string& name, std::size_t position);

    // Cells of the current row, in column order; EndRow writes the row (0-based).
    void SetNumber(int32_t col, double value);
    void SetText(int32_t col, std::string_view text);
    void EndRow(int32_t row);

    // The rest of the package (workbook, styles, shared strings), then the file in place.
    void Commit();

    // The default style sheet of a new workbook.
    static std::string DefaultStylesPart();

    // Bytes the shared-string table may take, its texts and their index; tests lower it.
    static inline std::size_t SharedStringBudget = 16 << 20;

private:
    enum class TCellKind : uint8_t { Number, Shared, Inline };
    struct TPendingCell {
        int32_t Col;
        TCellKind Kind;
        double Number;
        uint32_t Index;   // shared string
        uint32_t Offset;  // inline string: its XML in inline_
        uint32_t Length;
    };
    class TBackgroundStream;

    void EndSheet();
    // The text's index in the shared-string table, added when there is room; -1 when it is new
    // and the table full.
    int64_t SharedIndex(std::string_view text);

    std::string fileName_;
    std::unique_ptr<TSafeFileWriteStream> file_;
    std::unique_ptr<TXLSZipArchive> zip_;
    std::unique_ptr<xlsx::TXGDDocXLSX> doc_;
    TXgdWriteXML* writer_ = nullptr;  // the document's
    TCompressionStream* member_ = nullptr;
    std::unique_ptr<TBackgroundStream> pipe_;  // into member_
    std::vector<std::string> order_;     // sheet names, workbook order
    std::vector<std::size_t> partOf_;    // per sheet in workbook order: its part number
    std::vector<TPendingCell> cells_;
    std::string inline_;  // the inline strings of the row, as the <is> elements of their cells
    std::string line_;    // the row's XML
    std::deque<std::string> shared_;                       // the table, in index order; never moved
    std::unordered_map<std::string_view, uint32_t> index_;  // views of shared_'s texts
    std::size_t sharedBytes_ = 0;
    uint64_t sharedUses_ = 0;  // cells that refer to the table
    std::size_t sheetCount_ = 0;
};

}  // namespace qm
