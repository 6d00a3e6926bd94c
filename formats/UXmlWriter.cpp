#include "formats/UXmlWriter.h"

#include <array>
#include <cstdint>
#include <unordered_set>

#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

using UCharsetUtil::TTextEncoding;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

enum : std::uint8_t { kPlain, kSpecial, kControl, kMultiByte };

// Byte classes of text content; in a CDATA section only ">" is special.
constexpr std::array<std::uint8_t, 256> ByteClasses(bool cdata) {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = kControl;
    t['\t'] = t['\n'] = t['\r'] = kPlain;
    if (cdata)
        t['>'] = kSpecial;
    else
        t['&'] = t['<'] = t['>'] = t['\''] = t['"'] = kSpecial;
    for (int c = 0x80; c < 0x100; ++c) t[c] = kMultiByte;
    return t;
}
constexpr auto kTextClasses = ByteClasses(false);
constexpr auto kCDataClasses = ByteClasses(true);

std::string_view Entity(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '\'': return "&apos;";
        default: return "&quot;";
    }
}

// Appends the value in runs; special bytes are escaped (text) or split out of
// the section (CDATA), and what XML cannot hold becomes U+FFFD.
void AppendChars(std::string& out, std::string_view value, const std::array<std::uint8_t, 256>& classes,
                 bool cdata) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size();) {
        const std::uint8_t cls = classes[static_cast<unsigned char>(value[i])];
        if (cls == kPlain) {
            ++i;
            continue;
        }
        out.append(value, run, i - run);
        if (cls == kSpecial) {
            // In CDATA a ">" after "]]" would end the section: close it and open another.
            if (!cdata)
                out += Entity(value[i]);
            else if (i >= 2 && value[i - 1] == ']' && value[i - 2] == ']')
                out += "]]><![CDATA[>";
            else
                out += '>';
            ++i;
        } else if (cls == kControl) {
            out += kReplacement;
            ++i;
        } else {
            const std::size_t start = i;
            const char32_t cp = UUtf8::Decode(value, i);
            const bool invalid = (cp == 0xFFFD && i - start == 1) || cp == 0xFFFE || cp == 0xFFFF;
            if (invalid)
                out += kReplacement;
            else
                out.append(value, start, i - start);
        }
        run = i;
    }
    out.append(value, run, value.size() - run);
}

bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

}  // namespace

void TXmlWriter::BeforeWork() {
    if (RecordName.empty()) RecordName = TableName.empty() ? "Record" : TableName;
    if (RootName.empty()) RootName = "DataSet";
    if (NodeType.empty()) NodeType = "Child Element";
    root_ = XmlName(RootName);
    record_ = XmlName(RecordName);
    childForm_ = NodeType == "Child Element";
    prepared_ = false;
    OpenFile();
    WriteText("<?xml version=\"1.0\" encoding=\"" + DeclaredEncoding() + "\"?>\r\n<" + root_ + ">\r\n");
}

void TXmlWriter::AfterWork() {
    if (Stream) WriteText("</" + root_ + ">");
    TFlatFileWriter::AfterWork();
    RecordName.clear();
}

void TXmlWriter::BeginRow() {
    if (!prepared_ || columns_.size() != DestFieldNames.Count()) Prepare();
    Line = "  <";
    Line += record_;
    Line += childForm_ ? ">\r\n" : " ";
}

void TXmlWriter::SetValue(int column, std::string_view value) {
    CheckEncodable(column, value);
    const auto i = static_cast<std::size_t>(column);
    (void)DestFieldNames[i];  // raises beyond the output names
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
        Line += "/>\r\n";
    }
    WriteText(Line);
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
    AppendChars(out, value, kTextClasses, false);
}

void TXmlWriter::WrapCData(std::string& out, std::string_view value) {
    if (value.empty()) return;
    out += "\r\n<![CDATA[\r\n";
    AppendChars(out, value, kCDataClasses, true);
    out += "\r\n]]>\r\n    ";
}

std::string TXmlWriter::XmlName(std::string_view name) {
    std::string out;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t cp = UUtf8::Decode(name, pos);
        const bool invalid = cp == 0xFFFD && pos - start == 1;
        const bool first = start == 0;
        if (!invalid && (first ? IsNameStart(cp) : IsNameChar(cp))) {
            out.append(name, start, pos - start);
        } else if (!invalid && first && IsNameChar(cp)) {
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
                const auto type = FieldTypes.find(SourceFieldNames[i]);
                c.cdata = type != FieldTypes.end() && UDBUtil::IsLobFieldType(type->second);
            }
        } else {
            // One element cannot hold two attributes of one name.
            const std::string base = name;
            for (int n = 2; !attributes.insert(name).second; ++n) name = base + "_" + std::to_string(n);
            c.open = name + "=\"";
            c.close = "\" ";
        }
        columns_.push_back(std::move(c));
    }
    prepared_ = true;
}

}  // namespace qm
