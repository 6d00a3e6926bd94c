#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "database/UFlatFileWriter.h"
#include "foundation/UXmlTextWarnings.h"

namespace qm {

// Writes rows as an XML file: a declaration naming the encoding the file is
// written in, one root element, one record element per row, and the columns
// as child elements (NodeType "Child Element") or as attributes of the record
// (any other node type). Lines end with CR LF, the last one without.
// The output is always well-formed: names that XML cannot take are repaired
// (XmlName; attribute names are made unique too), characters XML cannot hold
// become U+FFFD, and text LOB or binary LOB columns go into CDATA sections
// whose "]]>" is split.
class TXmlWriter : public TFlatFileWriter {
    QM_CLASS(TXmlWriter)
public:
    // Defaults: record name the source's table name, else "Record"; root
    // name "DataSet"; node type "Child Element". Opens the file and writes
    // the declaration and the root's start tag.
    void BeforeWork() override;
    // The root's end tag; closes the file; the record name goes back to its default.
    void AfterWork() override;
    void BeginRow() override;
    // A child element "<name>value</name>" on a line of its own, or an
    // attribute name="value". Column positions beyond the output names raise
    // the list's index error.
    void SetValue(int column, std::string_view value) override;
    void Write() override;
    // Names and types may change between the items of one file.
    void InitBySourceTableStruct(TTableStruct& structure) override;
    void SetExportOptions(TTableStruct* structure) override;

    // The value with & < > ' " as entities.
    static void EscapeText(std::string& out, std::string_view value);
    // The value as a CDATA section on lines of its own; nothing for the empty value.
    static void WrapCData(std::string& out, std::string_view value);
    // The name with every character a name cannot hold as "_", and "_" in
    // front when it cannot start one; "_" for the empty name. ":" counts as
    // such a character, as it would name an undeclared namespace.
    static std::string XmlName(std::string_view name);
    // The encoding the declaration names: that of the open file.
    std::string DeclaredEncoding() const;

    std::string NodeType;
    std::string RootName;
    std::string RecordName;

private:
    // Per-column tags and the LOB test, from the current names and types.
    void Prepare();

    struct TColumn {
        std::string open;   // child element: "    <name>"; attribute: "name=\""
        std::string close;  // child element: "</name>" CR LF; attribute: "\" "
        bool cdata = false;
    };
    std::vector<TColumn> columns_;
    bool prepared_ = false;
    bool childForm_ = true;
    std::string root_;
    std::string record_;
    std::int64_t rows_ = 0;  // records written to the file
    TXmlTextWarnings textWarnings_{"bytes that are not UTF-8 and control characters are written as U+FFFD"};
};

}  // namespace qm
