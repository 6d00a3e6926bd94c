#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TCompressionStream;
class TSafeFileWriteStream;
class TXLSZipArchive;
class TXgdWriteXML;

namespace xlsx {
class TXGDDocXLSX;
class TCT_Row;
}  // namespace xlsx

// A new .xlsx workbook written as its rows arrive, for unloads that make a new file: each
// sheet's rows go straight into its package member, one sheet after the other, and the texts
// into a temporary file that becomes the shared-string part at the end. So the memory a run
// takes does not grow with its rows. The package is written beside the target and put in
// place by Commit; without Commit nothing of it remains.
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

private:
    struct TPendingCell {
        int32_t Col;
        bool Text;
        double Number;
        uint32_t Index;  // shared string
    };
    class TBackgroundStream;

    void EndSheet();
    void SpillString(std::string_view text);

    std::string fileName_;
    std::unique_ptr<TSafeFileWriteStream> file_;
    std::unique_ptr<TXLSZipArchive> zip_;
    std::unique_ptr<xlsx::TXGDDocXLSX> doc_;
    std::unique_ptr<xlsx::TCT_Row> row_;
    TXgdWriteXML* writer_ = nullptr;  // the document's
    TCompressionStream* member_ = nullptr;
    std::unique_ptr<TBackgroundStream> pipe_;  // into member_
    std::vector<std::string> order_;     // sheet names, workbook order
    std::vector<std::size_t> partOf_;    // per sheet in workbook order: its part number
    std::vector<TPendingCell> cells_;
    std::string scratch_;
    std::FILE* strings_ = nullptr;  // the shared-string items so far
    uint32_t stringCount_ = 0;
    std::size_t sheetCount_ = 0;
};

}  // namespace qm
