#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/component/UStreamedWorkbook.h"

namespace qm {

class TCompressionStream;
class TSafeFileWriteStream;
class TXLSZipArchive;
class TXgdWriteXML;

namespace xlsx {
class TXGDDocXLSX;
}  // namespace xlsx

// A new .xlsx workbook written as its rows arrive, for unloads that make a new file: each
// sheet's rows go straight into its package member, one sheet after the other, texts in their
// cells (inline strings: faster and lighter than a shared-string table, whose index would have
// to hold every distinct text). A text that holds the file format's escape literally goes into
// a small shared-string table instead, kept in memory up to a bound, since some readers undo
// the escape's protection in that table only. So the memory a run takes does not grow with
// its rows, and nothing is copied twice. Sheets past 4 GiB get ZIP64 records. The package is
// written beside the target and put in place by Commit; without Commit nothing of it remains.
class TXLSXStreamBook : public TStreamedWorkbook {
public:
    explicit TXLSXStreamBook(const std::string& fileName);
    ~TXLSXStreamBook() override;
    TXLSXStreamBook(const TXLSXStreamBook&) = delete;
    TXLSXStreamBook& operator=(const TXLSXStreamBook&) = delete;

    const std::vector<std::string>& SheetNames() const override { return order_; }
    void AddSheet(const std::string& name, std::size_t position) override;

    // EndRow writes the row.
    void SetNumber(int32_t col, double value) override;
    void SetText(int32_t col, std::string_view text) override;
    void EndRow(int32_t row) override;

    // The rest of the package: workbook, styles, relationships.
    void Commit(const std::string& backupName) override;

    // The default style sheet of a new workbook.
    static std::string DefaultStylesPart();

    // Bytes of text the shared-string table holds at most; tests lower it.
    static inline std::size_t SharedTextBudget = 4 << 20;

private:
    enum class TCellKind : uint8_t { Number, Shared, Inline };
    struct TPendingCell {
        int32_t Col;
        TCellKind Kind;
        double Number;
        uint32_t Offset;  // an inline text: its <is> element in inline_; a shared one: its index
        uint32_t Length;
    };

    void EndSheet();
    // The index of a text that holds a literal escape in the shared-string table; -1 when it
    // needs none, or is new and the table full.
    int64_t SharedIndex(std::string_view text);

    std::string fileName_;
    std::unique_ptr<TSafeFileWriteStream> file_;
    std::unique_ptr<TXLSZipArchive> zip_;
    std::unique_ptr<xlsx::TXGDDocXLSX> doc_;
    TXgdWriteXML* writer_ = nullptr;  // the document's
    TCompressionStream* member_ = nullptr;
    std::vector<std::string> order_;     // sheet names, workbook order
    std::vector<std::size_t> partOf_;    // per sheet in workbook order: its part number
    std::vector<TPendingCell> cells_;
    std::string inline_;  // the texts of the row, as the <is> elements of their cells
    std::string line_;    // the row's XML
    std::vector<std::string> shared_;                   // the table's texts, in index order
    std::unordered_map<std::string, uint32_t> indexOf_;  // and their indexes
    std::size_t sharedBytes_ = 0;
    uint64_t sharedUses_ = 0;  // cells that refer to the table
    std::size_t sheetCount_ = 0;
};

}  // namespace qm
