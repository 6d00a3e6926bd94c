#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "database/UFlatFileWriter.h"

namespace qm {

// Writes delimited text (CSV, TSV and the like), one line per row ending in
// CR LF; also the writer of the bad file. A value goes between Quote texts;
// inside it a one-character quote is doubled, and with ReplaceCRLF every CR
// becomes a blank and every LF goes. Header names are written the same way.
// With QuotedNumber off, values of numeric source columns are written as they
// are (a source column without a type then raises "Item not found").
class TTxtWriter : public TFlatFileWriter {
    QM_CLASS(TTxtWriter)
public:
    // Opens the file and writes the header line when Header is on.
    void BeforeWork() override;
    void BeginRow() override { Line.clear(); }
    // Column positions beyond the output or source names raise the list's
    // index error.
    void SetValue(int column, std::string_view value) override;
    void Write() override;

    // "TAB" gives a tab, "WHITESPACE" a blank, anything else is the delimiter.
    void SetDelimiterName(const std::string& name);
    void SetDelimiter(const std::string& delimiter) { Delimiter = delimiter; }
    // Empty for no quoting.
    void SetQuotedBy(const std::string& quote) { Quote = quote; }
    void SetQuoteChar(char quote) { Quote = std::string(1, quote); }
    void SetHeader(bool header) { Header = header; }
    void SetTrailing(bool trailing) { Trailing = trailing; }
    void SetQuotedNumber(bool quoted) { QuotedNumber = quoted; }
    void SetReplaceCRLF(bool replace) { ReplaceCRLF = replace; }
    void SetSourceFieldNames(const TStringList& names) { SourceFieldNames = names; }

    std::string Delimiter;
    std::string Quote;
    bool Header = false;
    // A delimiter after the last column too.
    bool Trailing = false;
    bool QuotedNumber = true;
    bool ReplaceCRLF = true;

private:
    // The value between quotes, escaped, and the delimiter that follows column i.
    void AppendQuoted(std::string& line, std::string_view value) const;
    void AppendDelimiter(std::string& line, std::size_t column) const;

    // Per source column: 1 numeric, 0 not, -1 without a type; made on first use.
    std::vector<signed char> numeric_;
};

}  // namespace qm
