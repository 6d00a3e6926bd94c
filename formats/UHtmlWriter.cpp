/*
 * Builds an HTML table page as text and writes it through the flat file writer. BeforeWork opens
 * the file and writes the head and the column names. Each row is then gathered in Line: BeginRow
 * starts it, SetValue appends one cell per call, and Write closes the row and sends it out. Cells
 * land in call order, so values have to arrive in column order.
 */
#include "formats/UHtmlWriter.h"

#include "foundation/UXmlEscape.h"

namespace qm {

namespace {

constexpr std::string_view kHead =
    "<html>\r\n"
    "<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n"
    "</style>\r\n"
    "<body>\r\n"
    "<br />\r\n"
    "<table>\r\n";

}  // namespace

void THtmlWriter::BeforeWork() {
    OpenFile();
    std::string text(kHead);
    text += "<tr>\r\n";
    for (const std::string& name : DestFieldNames.Items()) AppendCell(text, name);
    text += "</tr>\r\n";
    WriteText(text);
}

void THtmlWriter::AfterWork() {
    // These tags have to go out before the base call closes the file; without a stream there is no
    // page to finish.
    if (Stream) WriteText("</table>\r\n</body>\r\n</html>");
    TFlatFileWriter::AfterWork();
}

void THtmlWriter::SetValue(int column, std::string_view value) {
    CheckEncodable(column, value);
    (void)DestFieldNames[static_cast<std::size_t>(column)];  // raises beyond the output names
    AppendCell(Line, value);
}

void THtmlWriter::Write() {
    Line += "</tr>\r\n";
    WriteText(Line);
}

void THtmlWriter::EscapeText(std::string& out, std::string_view text) {
    // HTML needs no apostrophe escaped and takes every other character as it stands.
    UXmlEscape::Append<TXmlEscapeRules{.Apostrophe = false}>(out, text);
}

void THtmlWriter::AppendCell(std::string& out, std::string_view text) const {
    out += "<td>";
    EscapeText(out, text);
    out += "</td>\r\n";
}

}  // namespace qm
