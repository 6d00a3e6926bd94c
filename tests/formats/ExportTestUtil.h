/*
 * Runs a file export from in-memory rows to finished bytes and checks text for XML
 * well-formedness. A test builds a source with SourceTable, gives it to TExportRun::Run with
 * options and rows, and can compare the returned bytes with a fixture read by ExportGolden or pass
 * them to TXmlCheck::Problem. Run keeps a fixed order: items, writer, source structure, samples,
 * then the rows through WriteAll. TXmlCheck moves one cursor over the text, and its helpers
 * consume what they match, so the order in which they are tried decides how a piece is read.
 */
#pragma once
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../foundation/TempDir.h"
#include "database/UTableStruct.h"
#include "foundation/UUtf8.h"
#include "session/UFileDestOptions.h"

// The writer's run over the rows, after its set-up: values by column index.
inline void WriteAll(qm::TDataWriter& writer, const qm::TSampleRows& rows) {
    writer.BeforeWork();
    for (const auto& row : rows) {
        writer.BeginRow();
        // The index follows the row's own length, so a row shorter than the field list sets no
        // value for its last columns.
        for (std::size_t c = 0; c < row.size(); ++c) writer.SetValue(static_cast<int>(c), row[c]);
        writer.Write();
    }
    // Called even when there are no rows, so an empty export still gets its closing text.
    writer.AfterWork();
}

// Runs an export the way an unload item does: the file destination prepares
// the writer from the items, the writer takes the source's structure (and
// samples, when given) and writes the rows. Gives the file's bytes.
struct TExportRun {
    explicit TExportRun(std::string fileName, std::string encoding = "UTF-8")
        : FileName(std::move(fileName)), Encoding(std::move(encoding)) {}

    std::string FileName;
    std::string Encoding;
    std::vector<qm::TDestItemInfo> Items;  // empty: the source's fields
    // Offered to the writer only when not empty and when the writer asks for them. They are not
    // written; the rows go to Run separately.
    qm::TSampleRows Samples;

    // Uses up the options, so each run needs a new object, while the TExportRun itself stays
    // unchanged and can run again.
    std::string Run(std::unique_ptr<qm::TFileExportOptions> options, qm::TTableStruct& source,
                    const qm::TSampleRows& rows) const {
        qm::TFileDestOptions dest("Export", std::move(options));
        dest.FileOptions->DestFile = FileName;
        dest.FileOptions->Encoding = Encoding;
        // With no items given, each source field becomes an item with empty strings and a false
        // flag, in the source's order. The loop after it then adds nothing.
        if (Items.empty())
            for (const std::string& name : source.FieldNames.Items()) dest.AddItem({name, "", "", false});
        for (const qm::TDestItemInfo& item : Items) dest.AddItem(item);
        dest.PrepareDataWriter();
        qm::TDataWriter& writer = *dest.DataWriter;
        writer.InitBySourceTableStruct(source);
        if (!Samples.empty() && writer.NeedReadSourceSample()) writer.ReadSourceSample(Samples);
        WriteAll(writer, rows);
        // The destination and its writer still exist here, so this relies on AfterWork having put
        // the whole output into the file.
        return TTempDir::Read(FileName);
    }
};

// A source table: names with their field types.
inline std::unique_ptr<qm::TTableStruct> SourceTable(
    const std::string& table, const std::vector<std::pair<std::string, qm::TFieldType>>& fields) {
    auto source = std::make_unique<qm::TTableStruct>();
    source->TableName = table;
    qm::TStringList names;
    for (const auto& [name, type] : fields) {
        names.Add(name);
        // Keyed by name, so a repeated name keeps its last type, while the name list keeps the
        // caller's order.
        source->FieldTypes[name] = type;
    }
    source->SetFieldNames(names);
    return source;
}

inline std::string ExportGolden(const std::string& name) {
    return TTempDir::Read(std::string(QM_FIXTURES_DIR) + "/export/" + name);
}

// Why the UTF-8 text is not a well-formed XML document (one root, tags that
// nest, quoted and unique attributes, known entities, no "]]>" in text,
// only characters XML holds); empty when it is.
class TXmlCheck {
public:
    static std::string Problem(std::string_view text) {
        if (!qm::UUtf8::IsValid(text)) return "not UTF-8";
        // Decode moves i past the character it reads, so the loop has no step of its own. The
        // validity check comes first so that Decode meets whole sequences.
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = qm::UUtf8::Decode(text, i);
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
                return "character " + std::to_string(static_cast<unsigned>(c));
        }
        TXmlCheck check(text);
        return check.Document();
    }

private:
    explicit TXmlCheck(std::string_view text) : s_(text) {}

    // Keeps the names of the unclosed elements in open, innermost last. For "<a><b/></a>" the
    // stack holds a, stays so over b, and empties at the end tag, which sets rootDone. After that
    // only blanks may follow.
    std::string Document() {
        if (s_.substr(0, 5) == "<?xml") {
            // The declaration is skipped up to "?>" without a look inside. It counts only at the
            // very first byte; after a blank it would end as a bad element name.
            const std::size_t end = s_.find("?>");
            if (end == std::string_view::npos) return "declaration not closed";
            p_ = end + 2;
        }
        Blanks();
        std::vector<std::string> open;
        bool rootDone = false;
        while (p_ < s_.size()) {
            if (open.empty()) {
                Blanks();
                if (p_ == s_.size()) break;
                if (rootDone || s_[p_] != '<') return "content outside the root at " + std::to_string(p_);
            }
            // The longer openings must be tried before "<", which they also start with, or they
            // would be taken for elements.
            if (Take("<![CDATA[")) {
                const std::size_t end = s_.find("]]>", p_);
                if (end == std::string_view::npos) return "CDATA not closed";
                p_ = end + 3;
            } else if (Take("</")) {
                const std::string name = Name();
                Blanks();
                if (open.empty() || name != open.back() || !Take(">")) return "bad end tag " + name;
                open.pop_back();
                rootDone = open.empty();
            } else if (Take("<")) {
                const std::string name = Name();
                if (name.empty()) return "bad element name at " + std::to_string(p_);
                std::set<std::string> attributes;
                for (;;) {
                    // An attribute needs a blank before it, but ">" and "/>" do not: a="1"b="2" is
                    // refused, "<a/>" is not.
                    const bool blank = Blanks();
                    if (Take("/>")) {
                        // An empty element never goes on the stack, so one that stands as the root
                        // completes the document here.
                        rootDone = open.empty();
                        break;
                    }
                    if (Take(">")) {
                        open.push_back(name);
                        break;
                    }
                    const std::string attribute = Name();
                    if (!blank || attribute.empty() || !attributes.insert(attribute).second)
                        return "bad attribute " + attribute + " in " + name;
                    Blanks();
                    if (!Take("=")) return "no = after " + attribute;
                    Blanks();
                    if (!Take("\"")) return "attribute " + attribute + " not quoted";
                    const std::size_t end = s_.find('"', p_);
                    if (end == std::string_view::npos) return "attribute not closed";
                    const std::string_view value = s_.substr(p_, end - p_);
                    if (value.find('<') != std::string_view::npos || !References(value))
                        return "bad attribute value " + std::string(value);
                    p_ = end + 1;
                }
            } else {
                // The byte here is not "<", so the piece has at least one byte and the loop moves
                // on. With no further "<", npos is cut down to the text size.
                const std::size_t end = std::min(s_.find('<', p_), s_.size());
                const std::string_view chars = s_.substr(p_, end - p_);
                if (chars.find("]]>") != std::string_view::npos || !References(chars))
                    return "bad text " + std::string(chars);
                p_ = end;
            }
        }
        if (!open.empty()) return "element " + open.back() + " not closed";
        return rootDone ? "" : "no root element";
    }

    // Every "&" starts one of the five entities or a character reference.
    static bool References(std::string_view text) {
        for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
            const std::size_t end = text.find(';', at);
            if (end == std::string_view::npos) return false;
            // In "a & b; c" the reference is " b", which is no known name, so a bare "&" is
            // refused even when a ";" follows later.
            const std::string_view ref = text.substr(at + 1, end - at - 1);
            const bool known = ref == "amp" || ref == "lt" || ref == "gt" || ref == "apos" || ref == "quot";
            const bool numeric =
                ref.size() > 1 && ref[0] == '#' &&
                ref.find_first_not_of("0123456789abcdefABCDEFx", 1) == std::string_view::npos;
            if (!known && !numeric) return false;
        }
        return true;
    }

    // Gives an empty name and leaves the cursor in place when the first byte can't start one.
    // Bytes from 0x80 up are taken, so letters of several bytes stay whole.
    std::string Name() {
        const std::size_t start = p_;
        auto nameByte = [&](bool first) {
            const auto c = static_cast<unsigned char>(s_[p_]);
            return std::isalpha(c) || c == '_' || c >= 0x80 ||
                   (!first && (std::isdigit(c) || c == '-' || c == '.'));
        };
        while (p_ < s_.size() && nameByte(p_ == start)) ++p_;
        return std::string(s_.substr(start, p_ - start));
    }

    bool Blanks() {
        const std::size_t start = p_;
        while (p_ < s_.size() && std::string_view(" \t\r\n").find(s_[p_]) != std::string_view::npos) ++p_;
        return p_ > start;
    }

    // Moves the cursor only on a match, so failed tries can be chained. Near the end substr gives
    // a shorter view, which simply does not match.
    bool Take(std::string_view what) {
        if (s_.substr(p_, what.size()) != what) return false;
        p_ += what.size();
        return true;
    }

    std::string_view s_;
    // A byte offset that never passes s_.size(), which keeps the substr calls from throwing.
    std::size_t p_ = 0;
};
