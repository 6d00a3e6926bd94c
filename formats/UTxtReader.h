#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/ULineTextParser.h"
#include "foundation/UBlockTextReader.h"
#include "foundation/UDateFormatDetector.h"
#include "foundation/UFileReader.h"

namespace qm {

// Reads a delimited text file (TXT, CSV, TSV, web-server logs) record by
// record. Blank lines are skipped, except inside a quoted value; in multi-line
// mode a record goes on over the next lines while its quotes are unbalanced
// or, without quotes, while it has fewer values than the column count, and
// the lines keep the breaks between them as the file has them (LF, CR LF, CR). With a header, the first record
// names the columns; without one, the first record both names them and is
// the first data row.
class TTxtReader : public TFileReader {
    QM_CLASS(TTxtReader)
public:
    TTxtReader();
    ~TTxtReader() override;

    // "Auto Detect" (or empty), "Ansi", "UTF-8", "Unicode", "Unicode Big Endian".
    void SetEncodingName(const std::string& name) { encodingName_ = name; }
    // 1-based line where the data, or the header, begins.
    void SetStartRow(int row) { startRow_ = row < 1 ? 1 : row; }
    void SetDelimiter(char32_t delimiter) { delimiter_ = delimiter; }
    // 0: no quote character.
    void SetQuoteChar(char32_t quote) { quote_ = quote; }
    void SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
    // 0 takes it from the data.
    void SetColumnCount(int count) { columnCount_ = count < 0 ? 0 : count; }

    const std::string& EncodingName() const { return encodingName_; }
    int StartRow() const { return startRow_; }
    char32_t Delimiter() const { return delimiter_; }
    char32_t QuoteChar() const { return quote_; }
    bool MultiLine() const { return multiLine_; }
    int ColumnCount() const { return columnCount_; }

    // The 1-based index of the current data row.
    std::int64_t GetRowIndex() override;
    // " Line " and the record counter.
    std::string GetPositionText() override;
    void AppendPositionText(std::string& out) override;
    void Open() override;
    // Reads through small blocks: a page's few sample rows need not bring
    // megabytes of the file in.
    void OpenFirst(std::int64_t rowCount) override;
    void Close() override;
    void GotoIndex(std::int64_t index) override;
    bool HasNext() override { return !end_; }
    void Next() override;
    // Lines from the start row on, less the header: at least the number of
    // records, since blank lines and continuation lines count too. The lines
    // are counted when the total is first asked for (with its debug line),
    // so that a page showing a few rows never reads a whole file.
    std::int64_t GetRowCount() override;
    bool NeedFileSummary() override { return false; }
    bool NeedLineCount() override { return false; }
    // Raises "Line <n> of <file> has no column <column + 1>: the file has <count> columns" at or
    // past the column count.
    std::string ColumnValueNoFileName(int column) override;
    // The parser's own text of the value, without a copy.
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // A line split in place goes over whole, its fields placed inside it.
    bool AppendRowTexts(int count, std::string& out, TTextSpan* spans) override;

    bool IsHeaderRecord() const { return Header && recordCount_ == 1; }
    // The values of the current record, padded with empty values up to the
    // column count; views stay valid until the next record is read.
    std::size_t ValueCount() const { return valueCount_; }
    std::string_view Value(std::size_t i) const {
        return i < parser_.Count() ? parser_.FieldView(i) : std::string_view();
    }

private:
    // Reads the lines of the next record and splits it; false when the file
    // ends before a record starts.
    bool ReadRecord();
    // Appends the line to the record text behind the break that ended the line before it
    // (empty for the record's first line) and splits what is new.
    void AppendLine(std::string_view line, std::string_view lineBreak);
    void DetectBracketRule(std::string_view record);
    // Turns the first "[" and the first "]" of the record into the quote
    // character; returns the first position changed.
    std::size_t ApplyBracketRule();
    std::int64_t CountQuotes(std::string_view text) const;
    void SplitRest();
    // The header's values become the column names.
    void TakeColumnNames();
    // Delimiters behind the last name add no columns to read.
    void DropEmptyLastNames();
    void RestartPass();

    std::unique_ptr<TBlockTextReader> blockReader_;
    TLineTextParser parser_;
    std::string encodingName_;
    int startRow_ = 1;
    char32_t delimiter_ = 0;
    char32_t quote_ = 0;
    bool multiLine_ = false;
    int columnCount_ = 0;
    bool end_ = false;
    std::int64_t recordCount_ = 0;
    std::uint64_t startPosition_ = 0;
    std::string brackets_;
    TDateFormatDetector dateDetector_;

    std::size_t valueCount_ = 0;
    // A data record with non-empty fields past the header's columns: its fields, else 0. The
    // record loop's values refuse it as a whole rather than cut it; its texts (a sample, the
    // bad file) stay readable.
    std::size_t wideCount_ = 0;
    void CheckWide() const;
    std::string record_;       // the record text, when it must be kept whole
    std::size_t splitTo_ = 0;  // how much of record_ the parser has seen
    std::int64_t quoteCount_ = 0;
    std::string quoteBytes_;
    bool atFileStart_ = false;  // the next line is the file's first
    std::string countedFile_;   // the file LineCount belongs to
    std::int64_t blockSize_ = TBlockTextReader::DefaultBlockSize;
};

}  // namespace qm
