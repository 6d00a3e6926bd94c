/*
 * Builds an XML file row by row. BeforeWork opens the file and writes its head, then each row goes
 * through BeginRow, SetValue for its columns and Write, and AfterWork closes the root element. A
 * row is collected in Line and reaches the file only in Write. The text around each value is
 * worked out once in Prepare and reused until the names or types change.
 */
#include "formats/UXmlWriter.h"

#include <array>
#include <cstdint>
#include <unordered_set>

#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/UXmlEscape.h"

namespace qm {

using UCharsetUtil::TTextEncoding;

namespace {

using TUnfit = TXmlEscapeRules::TUnfit;

// What XML cannot hold becomes U+FFFD; a CR a reference, so that it reads back; in a CDATA
// section only "]]>" needs care.
constexpr TXmlEscapeRules kTextRules{.RefCR = true, .Unfit = TUnfit::Replace, .CheckUtf8 = true};
constexpr TXmlEscapeRules kCDataRules{.CData = true, .Unfit = TUnfit::Replace, .CheckUtf8 = true};

// The names we write leave out ':', which would make a namespace prefix of the text before it.
bool IsNameStart(char32_t c) { return c != ':' && UXmlEscape::IsNameStartChar(c); }
bool IsNameChar(char32_t c) { return c != ':' && UXmlEscape::IsNameChar(c); }

}  // namespace

void TXmlWriter::BeforeWork() {
    if (RecordName.empty()) RecordName = TableName.empty() ? "Record" : TableName;
    if (RootName.empty()) RootName = "DataSet";
    if (NodeType.empty()) NodeType = "Child Element";
    root_ = XmlName(RootName);
    record_ = XmlName(RecordName);
    childForm_ = NodeType == "Child Element";
    prepared_ = false;
    rows_ = 0;
    textWarnings_.Reset();
    // The file must be open before the declaration is written, since DeclaredEncoding reports the
    // encoding and byte order mark of the open file.
    OpenFile();
    WriteText("<?xml version=\"1.0\" encoding=\"" + DeclaredEncoding() + "\"?>\r\n<" + root_ + ">\r\n");
}

void TXmlWriter::AfterWork() {
    if (Stream) WriteText("</" + root_ + ">");
    TFlatFileWriter::AfterWork();
    // A record name set by the caller therefore holds for one file; the next BeforeWork takes it
    // from TableName again.
    RecordName.clear();
}

void TXmlWriter::BeginRow() {
    // The count test catches a names list that grew or shrank without a reset of prepared_. A
    // change that keeps the count is noticed only through prepared_, so code that changes names or
    // types has to clear it.
    if (!prepared_ || columns_.size() != DestFieldNames.Count()) Prepare();
    Line = "  <";
    Line += record_;
    Line += childForm_ ? ">\r\n" : " ";
}

void TXmlWriter::SetValue(int column, std::string_view value) {
    CheckEncodable(column, value);
    const auto i = static_cast<std::size_t>(column);
    (void)DestFieldNames[i];  // raises beyond the output names
    textWarnings_.Check(i, value, rows_ + 1, DestFieldNames[i], FileName);
    // This access has no check of its own: the DestFieldNames lookup above and the equal counts
    // ensured by BeginRow keep the index in range.
    const TColumn& c = columns_[i];
    Line += c.open;
    if (c.cdata)
        WrapCData(Line, value);
    else
        EscapeText(Line, value);
    Line += c.close;
}

void TXmlWriter::Write() {
    if (childForm_) {
        Line += "  </";
        Line += record_;
        Line += ">\r\n";
    } else {
        // Each attribute ends with a blank, so a finished row reads <Record a="1" b="2" />.
        Line += "/>\r\n";
    }
    WriteText(Line);
    ++rows_;
}

void TXmlWriter::InitBySourceTableStruct(TTableStruct& structure) {
    TFlatFileWriter::InitBySourceTableStruct(structure);
    prepared_ = false;
}

void TXmlWriter::SetExportOptions(TTableStruct* structure) {
    TFlatFileWriter::SetExportOptions(structure);
    prepared_ = false;
}

void TXmlWriter::EscapeText(std::string& out, std::string_view value) {
    UXmlEscape::Append<kTextRules>(out, value);
}

void TXmlWriter::WrapCData(std::string& out, std::string_view value) {
    if (value.empty()) return;
    out += "\r\n<![CDATA[\r\n";
    UXmlEscape::Append<kCDataRules>(out, value);
    out += "\r\n]]>\r\n    ";
}

std::string TXmlWriter::XmlName(std::string_view name) {
    std::string out;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t cp = UUtf8::Decode(name, pos);
        // A U+FFFD that really stands in the name takes three bytes in UTF-8, so one that used up
        // a single byte marks a byte that could not be decoded.
        const bool invalid = cp == 0xFFFD && pos - start == 1;
        const bool first = start == 0;
        if (!invalid && (first ? IsNameStart(cp) : IsNameChar(cp))) {
            out.append(name, start, pos - start);
        } else if (!invalid && first && IsNameChar(cp)) {
            // A character allowed only later in a name is kept behind the "_": "1st" becomes
            // "_1st", while "a b" becomes "a_b".
            out += '_';
            out.append(name, start, pos - start);
        } else {
            out += '_';
        }
    }
    return out.empty() ? "_" : out;
}

std::string TXmlWriter::DeclaredEncoding() const {
    switch (TextEncoding()) {
        case TTextEncoding::Ansi: return UCharsetUtil::AnsiCodePage();
        case TTextEncoding::Utf8: return "UTF-8";
        case TTextEncoding::Utf16BE: return "UTF-16";
        // "UTF-16" leaves the byte order to the byte order mark; without one the declaration has
        // to name the order itself.
        case TTextEncoding::Utf16LE: return HasBom() ? "UTF-16" : "UTF-16LE";
    }
    return "UTF-8";
}

void TXmlWriter::Prepare() {
    const bool typed = !FieldTypes.empty();
    columns_.clear();
    std::unordered_set<std::string> attributes;
    for (std::size_t i = 0; i < DestFieldNames.Count(); ++i) {
        TColumn c;
        std::string name = XmlName(DestFieldNames[i]);
        if (childForm_) {
            c.open = "    <" + name + ">";
            c.close = "</" + name + ">\r\n";
            if (typed && i < SourceFieldNames.Count()) {
                // Types are keyed by source name, so the output column is matched to the source
                // column at the same position. Without a source name or a known type the value is
                // written as escaped text. Attributes skip this, as they cannot hold a CDATA
                // section.
                const auto type = FieldTypes.find(SourceFieldNames[i]);
                c.cdata = type != FieldTypes.end() && UDBUtil::IsLobFieldType(type->second);
            }
        } else {
            // One element cannot hold two attributes of one name.
            const std::string base = name;
            // The insert both tests the name and reserves it. Three columns named "a" become "a",
            // "a_2" and "a_3", the third trying "a_2" first.
            for (int n = 2; !attributes.insert(name).second; ++n) name = base + "_" + std::to_string(n);
            c.open = name + "=\"";
            c.close = "\" ";
        }
        columns_.push_back(std::move(c));
    }
    prepared_ = true;
}

}  // namespace qm
