/*
 * Writes a document tree as bytes. Each node's WriteStream sends pieces of UTF-8 markup to
 * TxnXmlWriter, which recodes them for the target encoding and passes them to its buffering base
 * class; WriteDocument walks the root nodes and flushes at the end. Since a piece is converted on
 * its own, it must not end in the middle of a UTF-8 character. SaveToStream puts a byte order mark
 * in front where the encoding has one, SaveToFile adds a file that is committed only after a
 * complete write, and WriteToUtf8 collects the output in memory. Indents and line ends are added
 * only when OutputLayout is 1.
 */
#include "documents/xml/UXmlWriter.h"

#include <string_view>

#include "documents/xml/UXmlDocument.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

// Bytes of the UTF-8 sequence that starts with lead, by its lead byte alone.
std::size_t SequenceLength(unsigned char lead) {
    // A stray continuation byte (0x80 to 0xBF) counts as 1, so the caller still moves on; 0xE2
    // gives 3.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Splits units by shifting, so the result does not depend on the machine's byte order: 0x20AC
// becomes AC 20, or 20 AC when bigEndian is set.
void AppendUnits(std::string& out, std::u16string_view units, bool bigEndian) {
    out.reserve(out.size() + units.size() * 2);
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
}

}  // namespace

// ---- the writer

TxnXmlWriter::TxnXmlWriter(TXmlDocument& document, TxnStream& target, TXmlStreamEncoding encoding,
                           int32_t codePage)
    : TxnBufferWriter(target, kChunkSize), document_(document), encoding_(encoding), codePage_(codePage) {
    if (encoding_ == TXmlStreamEncoding::Ansi && codePage_ != 65001) {
        // Code page 0 is the legacy default.
        converter_ =
            std::make_unique<UCharsetUtil::TCodeConverter>(IconvName(codePage_ ? codePage_ : 1252), "UTF-8");
        // A null converter_ marks a page that could not be opened; WriteCodePage reports it when
        // text arrives.
        if (!converter_->IsOpen()) converter_.reset();
    }
}

TxnXmlWriter::~TxnXmlWriter() = default;

// Returns the number of UTF-8 bytes taken in, while written_ counts the bytes handed on after
// recoding: a euro sign in page 1252 takes in 3 and adds 1. An unsupported encoding is reported
// and gives 0.
int64_t TxnXmlWriter::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const std::string_view text(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    switch (encoding_) {
        case TXmlStreamEncoding::Utf8:
            written_ += count;
            return TxnBufferWriter::Write(buffer, count);
        case TXmlStreamEncoding::Ansi:
            if (codePage_ == 65001) {
                written_ += count;
                return TxnBufferWriter::Write(buffer, count);
            }
            // Fills buffer_, as the UTF-16 case does; the shared lines after the switch send it
            // on.
            WriteCodePage(text);
            break;
        case TXmlStreamEncoding::Utf16:
        case TXmlStreamEncoding::UnicodeFFFE:
            buffer_.clear();
            AppendUnits(buffer_, UCharsetUtil::Utf8ToUtf16(text, true),
                        encoding_ == TXmlStreamEncoding::UnicodeFFFE);
            break;
        default:
            document_.DebugOut(TxnDebugLevel::Error,
                               XmlFormat("unsupported encoding (%s)", EncodingDisplayName(encoding_)));
            return 0;
    }
    written_ += static_cast<int64_t>(buffer_.size());
    TxnBufferWriter::Write(buffer_.data(), static_cast<int64_t>(buffer_.size()));
    return count;
}

void TxnXmlWriter::WriteCodePage(std::string_view utf8) {
    // Emptied before the converter is tested, so that after the error below nothing is sent for
    // this piece.
    buffer_.clear();
    if (!converter_) {
        document_.DebugOut(TxnDebugLevel::Error, XmlFormat("unsupported encoding (%s)", "ansi"));
        return;
    }
    bool substituted = false;
    converter_->Convert(
        utf8, buffer_,
        [&](std::string_view rest) {
            // A character the page lacks, or a broken sequence: one "?" for the whole sequence.
            std::size_t skip = std::min(SequenceLength(static_cast<unsigned char>(rest[0])), rest.size());
            for (std::size_t k = 1; k < skip; ++k)
                if ((static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80) {
                    // The sequence breaks off early: for the bytes E2 41 only E2 is replaced, and
                    // the "A" is converted as usual.
                    skip = k;
                    break;
                }
            buffer_ += '?';
            // Remembered so that a piece with many replaced characters gives one warning.
            substituted = true;
            return skip;
        },
        false);
    converter_->Finish(buffer_);  // a stateful page returns to its initial state
    if (substituted) document_.DebugOut(TxnDebugLevel::Warning, "default char used for codepage substitution");
}

// Reports bytes after recoding, including those that may still wait in the buffer, but without the
// byte order mark, which does not pass through the writer.
void TxnXmlWriter::Progress() const {
    if (document_.OnStreamProgress) document_.OnStreamProgress(document_, written_);
}

// ---- the file the document is saved to

int64_t TxnFileWriteStream::Read(void*, int64_t) {
    throw EInOutError("Stream read error");
}

int64_t TxnFileWriteStream::Write(const void* buffer, int64_t count) {
    file_.Write(std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
    return count;
}

// This stream only appends, so its position is also its end, and a seek succeeds only if it stays
// there. An offset of 0 from anywhere but the beginning thus serves to ask for the position.
int64_t TxnFileWriteStream::Seek(int64_t offset, TxnSeekOrigin origin) {
    const auto end = static_cast<int64_t>(file_.Position());
    if (origin == TxnSeekOrigin::Beginning ? offset != end : offset != 0)
        throw EInOutError("Cannot seek in file \"" + file_.FileName() + "\"");
    return end;
}

int64_t TxnFileWriteStream::Size() {
    return static_cast<int64_t>(file_.Position());
}

// ---- layout helpers

std::string TXmlNode::GetIndentUtf8() const {
    // Gives one IndentText per level: depth 3 with two blanks makes six. Outside layout 1 the
    // result is empty, so that callers can write it without a test.
    const TXmlDocument& doc = *Document();
    if (doc.OutputLayout != 1 || doc.IndentText.empty()) return {};
    const int32_t depth = TreeDepth();
    if (doc.IndentText.size() == 1) return std::string(static_cast<std::size_t>(depth), doc.IndentText[0]);
    std::string indent;
    indent.reserve(doc.IndentText.size() * static_cast<std::size_t>(depth));
    for (int32_t i = depth; i > 0; --i) indent += doc.IndentText;
    return indent;
}

std::string TXmlNode::GetLineEndUtf8() const {
    return Document()->OutputLayout == 1 ? GetLineFeedUtf8() : std::string();
}

// Takes no account of the layout; GetLineEndUtf8 is the one that is empty outside layout 1.
std::string TXmlNode::GetLineFeedUtf8() const {
    return Document()->LineEndStyle == 1 ? "\r\n" : "\n";
}

// ---- node output

void TXmlNode::WriteStream(TxnXmlWriter&) const {}

// The stored text goes out without any escaping, so it must already hold entities for markup
// characters.
void TxnCharData::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(GetCoreValue());
}

std::string TxnQuotedText::WrittenForm() const {
    const char q = QuoteChar();
    // A character that is no quotation mark is a prefix with no closing partner.
    if (q != '"' && q != '\'') return std::string(1, q) + std::string(GetCoreValue());
    std::string form(1, q);
    form.append(GetCoreValue());
    form += q;
    return form;
}

void TxnQuotedText::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(WrittenForm());
    writer.Progress();
}

void TxnComment::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText("<!--");
    writer.WriteText(GetCoreValue());
    writer.WriteText("-->");
    writer.Progress();
}

void TxnCData::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText("<![CDATA[");
    writer.WriteText(GetCoreValue());
    writer.WriteText("]]>");
    writer.Progress();
}

// The stored text, not the value: an instruction's content knows no entities, so what was read
// is written back byte for byte.
void TxnInstruction::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(GetIndentUtf8());
    writer.WriteText("<?");
    writer.WriteText(GetCoreValue());
    writer.WriteText("?>");
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

void TxnStyleSheet::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(GetIndentUtf8());
    writer.WriteText("<?xml-stylesheet");
    // No blank is added after the target name, so the value has to bring its own.
    writer.WriteText(GetValueUtf8());
    writer.WriteText("?>");
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

// While held_ is set the value lives in a node of its own; otherwise valueId_ leads to the string
// and small_ holds the quote character. This method and QuoteChar must therefore test the same
// flag.
std::string_view TxnAttribute::StoredValue() const {
    return held_ ? ValueNode().GetCoreValue() : GetString(valueId_);
}

char TxnAttribute::QuoteChar() const {
    return held_ ? ValueNode().QuoteChar() : static_cast<char>(small_);
}

void TxnAttribute::WriteStream(TxnXmlWriter& writer) const {
    const char quote[2] = {QuoteChar(), 0};
    writer.WriteText(NameView());
    writer.WriteText("=");
    writer.WriteText(quote);
    writer.WriteText(StoredValue());
    writer.WriteText(quote);
}

void TxnContainerNode::WriteAttributeList(TxnXmlWriter& writer) const {
    // The first directNodeCount_ nodes belong inside the start tag, the rest are content. The
    // minimum covers a count larger than the list.
    const int32_t end = std::min(directNodeCount_, NodeCount());
    for (int32_t i = 0; i < end; ++i) {
        const TXmlNode* n = NodeAt(i);
        if (n->ElementType() == TXmlElementType::Attribute) {
            const TXmlNode* before = NodeAt(i - 1);
            // A white-space node already separates the attributes, so a blank is added only where
            // there is none. The null test serves the first node, which has none before it.
            if (!before || before->ElementType() != TXmlElementType::WhiteSpace) writer.WriteText(" ");
        }
        n->WriteStream(writer);
    }
}

// Looks only at content, past the nodes of the start tag. The answer decides in WriteContent
// whether text nodes are set on separate lines.
bool TxnContainerNode::HasSubContainers() const {
    for (int32_t i = std::max(directNodeCount_, 0); i < NodeCount(); ++i)
        if (ContainerAt(i)) return true;
    return false;
}

namespace {

bool IsCharDataKind(const TXmlNode& n) {
    switch (n.ElementType()) {
        case TXmlElementType::CharData:
        case TXmlElementType::WhiteSpace:
        case TXmlElementType::QuotedText:
        case TXmlElementType::Comment:
        case TXmlElementType::CData:
        case TXmlElementType::Instruction:
        case TXmlElementType::Stylesheet: return true;
        default: return false;
    }
}

// Instructions and style sheets bring their own indent and line end.
bool HasOwnLine(const TXmlNode& n) {
    return n.ElementType() == TXmlElementType::Instruction || n.ElementType() == TXmlElementType::Stylesheet;
}

}  // namespace

// An element with text alone stays on one line, as in "<a>text</a>", because added line ends would
// become part of the text. Once the content holds a container, text nodes get line ends as well.
void TxnElement::WriteContent(TxnXmlWriter& writer) const {
    const int32_t first = std::max(directNodeCount_, 0);
    if (first >= NodeCount()) return;
    const bool children = HasSubContainers();
    if (!IsCharDataKind(*NodeAt(first))) writer.WriteText(GetLineEndUtf8());
    for (int32_t i = first; i < NodeCount(); ++i) {
        const TXmlNode& n = *NodeAt(i);
        if (n.ElementType() == TXmlElementType::Element) {
            n.WriteStream(writer);
        } else if (IsCharDataKind(n)) {
            const bool ownLine = HasOwnLine(n);
            // The first node stands right behind ">" and takes no indent.
            if (children && i > first && !ownLine) writer.WriteText(n.GetIndentUtf8());
            n.WriteStream(writer);
            if (children && !ownLine) writer.WriteText(n.GetLineEndUtf8());
        }
        // other containers (a declaration or DOCTYPE placed inside an element) are skipped
    }
    // This is the indent of the element itself, for the closing tag that WriteStream adds next.
    if (children) writer.WriteText(GetIndentUtf8());
}

void TxnElement::WriteStream(TxnXmlWriter& writer) const {
    const TXmlDocument& doc = *Document();
    const std::string_view name = NameView();
    writer.WriteText(GetIndentUtf8());
    writer.WriteText("<");
    writer.WriteText(name);
    WriteAttributeList(writer);
    // A nonzero override in the document wins over the element's own style.
    const uint8_t style = doc.ClosingStyleOverride ? doc.ClosingStyleOverride : GetClosingStyle();
    // The short form needs both style 2 and no content behind the start tag nodes. An empty
    // element in another style becomes "<a></a>", since WriteContent returns at once.
    if (directNodeCount_ >= NodeCount() && style == 2) {
        writer.WriteText(doc.ShortCloseText);
    } else {
        writer.WriteText(">");
        WriteContent(writer);
        writer.WriteText("</");
        writer.WriteText(name);
        writer.WriteText(">");
    }
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

void TxnDeclaration::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(GetIndentUtf8());
    writer.WriteText("<?xml");
    WriteAttributeList(writer);
    writer.WriteText("?>");
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

void TxnDocType::WriteStream(TxnXmlWriter& writer) const {
    writer.WriteText(GetIndentUtf8());
    writer.WriteText("<!DOCTYPE ");
    writer.WriteText(NameView());
    // SYSTEM takes one literal, PUBLIC two with the public one first, as XML demands. With any
    // other id neither is written.
    const std::string_view id = externalId_.GetCoreValue();
    if (id == "SYSTEM") {
        writer.WriteText(" SYSTEM ");
        writer.WriteText(systemLiteral_.WrittenForm());
    } else if (id == "PUBLIC") {
        writer.WriteText(" PUBLIC ");
        writer.WriteText(publicLiteral_.WrittenForm());
        writer.WriteText(" ");
        writer.WriteText(systemLiteral_.WrittenForm());
    }
    writer.WriteText(" ");
    if (nodes_.Count() > 0) {
        writer.WriteText("[ ");
        writer.WriteText(GetLineEndUtf8());
        for (const TXmlNode* n : nodes_) n->WriteStream(writer);
        writer.WriteText("]");
    }
    writer.WriteText(">");
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

void TxnDtdElement::WriteStream(TxnXmlWriter& writer) const {
    static const char* const keywords[] = {"ELEMENT", "ATTLIST", "ENTITY", "NOTATION"};
    // The index is the distance from DtdElement, so the enumerators of the four kinds must follow
    // each other in the order of keywords. A type before DtdElement wraps to a huge number and,
    // like one past the fourth, falls back to "ELEMENT".
    const auto k = static_cast<std::size_t>(ElementType()) - static_cast<std::size_t>(TXmlElementType::DtdElement);
    writer.WriteText("<!");
    writer.WriteText(keywords[k < 4 ? k : 0]);
    writer.WriteText(" ");
    writer.WriteText(NameView());
    writer.WriteText(" ");
    for (const TXmlNode* n : nodes_) n->WriteStream(writer);
    writer.WriteText(">");
    writer.WriteText(GetLineEndUtf8());
    writer.Progress();
}

// ---- the document

namespace {

// The declaration's "encoding" attribute, when the document starts with a declaration.
const TXmlNode* LeadingDeclaration(const TXmlDocument& doc) {
    // The null test covers a document without root nodes. The result is the declaration node
    // itself, from which SaveToFile takes the encoding name.
    const TXmlNode* first = doc.RootNodes().GetItems(0);
    return first && first->ElementType() == TXmlElementType::Declaration ? first : nullptr;
}

}  // namespace

void TXmlDocument::WriteDocument(TxnXmlWriter& writer) {
    if (OnStreamProgress) OnStreamProgress(*this, 0);
    for (int32_t i = 0; i < rootNodes_.Count(); ++i) {
        const TXmlNode* n = rootNodes_.GetItems(i);
        // Testing for a handler first spares formatting a message that nobody receives.
        if (i == 0 && n->ElementType() == TXmlElementType::Declaration && HasDebugHandler())
            DebugOut(TxnDebugLevel::Info,
                     XmlFormat("writing declaration with encoding \"%s\" and codepage %d",
                               n->GetAttributeValueByName("encoding").c_str(), CodePage));
        n->WriteStream(writer);
    }
    // The buffered rest must reach the target before the final progress call and before SaveToFile
    // commits.
    writer.Flush();
    if (OnStreamProgress) OnStreamProgress(*this, writer.Written());
}

void TXmlDocument::SaveToStream(TxnStream& stream) {
    // Stays empty for Ansi and Utf8, which are saved without a mark.
    TBomInfo bom{};
    switch (Encoding) {
        case TXmlStreamEncoding::Ansi:
        case TXmlStreamEncoding::Utf8: break;
        case TXmlStreamEncoding::UnicodeFFFE: bom = BomTable()[6]; break;
        case TXmlStreamEncoding::Utf16: bom = BomTable()[7]; break;
        default: {
            // Writing nothing and going on would report a save that did not happen.
            const std::string text = XmlFormat("unsupported encoding (%s)", EncodingDisplayName(Encoding));
            DebugOut(TxnDebugLevel::Error, text);
            throw Exception(text);
        }
    }
    ByteOrderMark = bom;
    // Goes straight to the stream before the writer exists, so it comes first, is not recoded and
    // is not counted in Written().
    if (bom.length > 0) stream.Write(bom.bytes.data(), bom.length);
    TxnXmlWriter writer(*this, stream, Encoding, CodePage);
    WriteDocument(writer);
}

void TXmlDocument::SaveToFile(const std::string& fileName) {
    // A reader trusts the declaration: a file written in another encoding reads wrongly.
    const TXmlNode* declaration = LeadingDeclaration(*this);
    const std::string declared = declaration ? declaration->GetAttributeValueByName("encoding") : std::string();
    // Without a declaration there is no name to contradict, so only the Ansi test below can still
    // find a mismatch.
    const TXmlStreamEncoding readAs = declaration ? EncodingByName(declared) : Encoding;
    // For Ansi the page must match too, with 0 standing for 1252. A mismatch is only reported; the
    // save goes on.
    const bool unlike = readAs != Encoding ||
                        (Encoding == TXmlStreamEncoding::Ansi &&
                         (!declaration || CodePageByName(declared, 65001) != (CodePage ? CodePage : 1252)));
    if (unlike) {
        const std::string text = XmlFormat(
            "saving \"%s\" as %s (code page %d) although its declaration names encoding \"%s\"", fileName.c_str(),
            EncodingDisplayName(Encoding), CodePage, declared.c_str());
        DebugOut(TxnDebugLevel::Warning, text);
        TLog::Global().Warn(text);
    }
    // Written beside the target and renamed into place: a failed save leaves the old file whole.
    TSafeFileStream file(fileName);
    TxnFileWriteStream stream(file);
    SaveToStream(stream);
    // The commit must stay last: an exception in SaveToStream skips it.
    file.Commit();
}

std::string TXmlDocument::WriteToUtf8() {
    TxnFastMemStream stream;
    {
        // The inner scope ends the writer before the stream's content is taken.
        TxnXmlWriter writer(*this, stream, TXmlStreamEncoding::Utf8, 65001);
        WriteDocument(writer);
    }
    return stream.DataString();
}

std::u16string TXmlDocument::WriteToText() {
    // Written as UTF-8 whatever the document's Encoding, so that decoding it is right.
    return UCharsetUtil::Utf8ToUtf16(WriteToUtf8());
}

std::u16string TXmlDocument::WriteToTextByConverter() {
    return UCharsetUtil::Utf8ToUtf16(WriteToUtf8(), true);
}

// Builds a declaration and one root element still without a name. The version is added before the
// encoding because XML demands that order and attributes are written as they stand in the list.
void TXmlDocument::New() {
    ResetDefaults();
    auto declaration = NewNode<TxnDeclaration>(this);
    auto version = NewNode<TxnAttribute>(this);
    version->SetNameUtf8("version");
    version->SetValueUtf8("1.0");
    // Ownership passes to the declaration, so version must not be used after this.
    declaration->NodeAdd(std::move(version));
    auto encoding = NewNode<TxnAttribute>(this);
    encoding->SetNameUtf8("encoding");
    encoding->SetValueUtf8("UTF-8");
    declaration->NodeAdd(std::move(encoding));
    rootNodes_.Add(std::move(declaration));
    rootNodes_.Add(NewNode<TxnElement>(this));
    // Set after ResetDefaults and in step with the declared name, so that the document is saved as
    // it describes itself.
    Encoding = TXmlStreamEncoding::Utf8;
}

void TXmlDocument::ReadFromString(std::string_view utf8) {
    TxnStringStream stream(utf8);
    LoadFromStream(stream);
}

}  // namespace qm
