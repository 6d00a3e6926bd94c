/*
 * Writes rows of delimited text. BeforeWork opens the output and writes the optional header,
 * SetValue adds one value at a time to the shared Line, and Write ends that row and sends it out.
 * Header names and values go through the same quoting and delimiter helpers.
 */
#include "foundation/UTxtWriter.h"

#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

void TTxtWriter::BeforeWork() {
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

// Values land in the order of the calls; column only selects the field type and decides about the
// delimiter. Callers therefore have to go through the columns in ascending order.
void TTxtWriter::SetValue(int column, std::string_view value) {
    const auto i = static_cast<std::size_t>(column);
    (void)DestFieldNames[i];  // raises beyond the output names too
    const std::string& source = SourceFieldNames[i];
    if (!QuotedNumber) {
        const auto type = FieldTypes.find(source);
        // A source field without a known type raises here, but only while QuotedNumber is off.
        if (type == FieldTypes.end()) throw Exception("Item not found");
        if (UDBUtil::IsNumericFieldType(type->second)) {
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
    if (name == "TAB")
        Delimiter = "\t";
    else if (name == "WHITESPACE")
        Delimiter = " ";
    else
        Delimiter = name;
}

void TTxtWriter::AppendQuoted(std::string& line, std::string_view value) const {
    constexpr std::size_t none = std::string_view::npos;
    // A quote of one character is doubled inside the value, whatever it is.
    const bool doubling = !Quote.empty() && UUtf8::Length(Quote) == 1;
    std::size_t quote = doubling ? value.find(Quote) : none;
    std::size_t lineBreak = ReplaceCRLF ? value.find_first_of("\r\n") : none;
    line += Quote;
    for (std::size_t from = 0;;) {
        // npos is the largest value, so min picks whichever special position comes first, and only
        // the one just handled is searched again. With a double quote as Quote and ReplaceCRLF on,
        // a"b CR LF c becomes "a""b c".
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
            // CR turns into a space and LF is dropped, so a CR LF pair leaves one space.
            if (value[at] == '\r') line += ' ';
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
