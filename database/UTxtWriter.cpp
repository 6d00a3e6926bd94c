#include "database/UTxtWriter.h"

#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Each line break of a value becomes one blank: CR LF, a lone LF and a lone CR alike.
bool IsSecondOfCrLf(std::string_view value, std::size_t at) {
    return value[at] == '\n' && at > 0 && value[at - 1] == '\r';
}

}  // namespace

void TTxtWriter::BeforeWork() {
    numeric_.clear();
    OpenFile();
    if (!Header) return;
    std::string header;
    for (std::size_t i = 0; i < DestFieldNames.Count(); ++i) {
        AppendQuoted(header, DestFieldNames[i]);
        AppendDelimiter(header, i);
    }
    header += "\r\n";
    WriteText(header);
}

void TTxtWriter::SetValue(int column, std::string_view value) {
    CheckEncodable(column, value);
    const auto i = static_cast<std::size_t>(column);
    (void)DestFieldNames[i];  // raises beyond the output names too
    (void)SourceFieldNames[i];
    if (!QuotedNumber) {
        // Looked up once per column, not once per value.
        if (numeric_.size() != SourceFieldNames.Count()) {
            numeric_.clear();
            for (std::size_t k = 0; k < SourceFieldNames.Count(); ++k) {
                const auto type = FieldTypes.find(SourceFieldNames[k]);
                numeric_.push_back(type == FieldTypes.end() ? -1 : UDBUtil::IsNumericFieldType(type->second));
            }
        }
        if (numeric_[i] < 0) throw Exception("Item not found");
        if (numeric_[i]) {
            Line += value;
            AppendDelimiter(Line, i);
            return;
        }
    }
    AppendQuoted(Line, value);
    AppendDelimiter(Line, i);
}

void TTxtWriter::Write() {
    Line += "\r\n";
    WriteText(Line);
}

void TTxtWriter::SetDelimiterName(const std::string& name) {
    // assign(1, c), not a one-character literal: g++ 12 at -O2 warns falsely there.
    if (name == "TAB")
        Delimiter.assign(1, '\t');
    else if (name == "WHITESPACE")
        Delimiter.assign(1, ' ');
    else
        Delimiter = name;
}

void TTxtWriter::AppendQuoted(std::string& line, std::string_view value) const {
    if (Quote.size() <= 1) {
        // The common case in one pass over the bytes.
        const bool quoting = !Quote.empty();
        const char q = quoting ? Quote[0] : '\0';
        line += Quote;
        std::size_t from = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            // Most bytes are neither the quote nor a control character: one test each.
            if (static_cast<unsigned char>(c) > '\r' && c != q) continue;
            if (quoting && c == q) {
                line.append(value.data() + from, i + 1 - from);
                line += q;
                from = i + 1;
            } else if (ReplaceCRLF && (c == '\r' || c == '\n')) {
                line.append(value.data() + from, i - from);
                if (!IsSecondOfCrLf(value, i)) line += ' ';
                from = i + 1;
            }
        }
        line.append(value.data() + from, value.size() - from);
        line += Quote;
        return;
    }
    constexpr std::size_t none = std::string_view::npos;
    // A quote of one character is doubled inside the value, whatever it is.
    const bool doubling = !Quote.empty() && UUtf8::Length(Quote) == 1;
    std::size_t quote = doubling ? value.find(Quote) : none;
    std::size_t lineBreak = ReplaceCRLF ? value.find_first_of("\r\n") : none;
    line += Quote;
    for (std::size_t from = 0;;) {
        const std::size_t at = std::min(quote, lineBreak);
        if (at == none) {
            line += value.substr(from);
            break;
        }
        line += value.substr(from, at - from);
        if (at == quote) {
            line += Quote;
            line += Quote;
            from = at + Quote.size();
            quote = value.find(Quote, from);
        } else {
            if (!IsSecondOfCrLf(value, at)) line += ' ';
            from = at + 1;
            lineBreak = value.find_first_of("\r\n", from);
        }
    }
    line += Quote;
}

void TTxtWriter::AppendDelimiter(std::string& line, std::size_t column) const {
    if (column + 1 != DestFieldNames.Count() || Trailing) line += Delimiter;
}

}  // namespace qm
