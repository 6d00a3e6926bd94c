/*
 * Helpers that build packages from literal strings and take finished archives apart again, so that
 * tests can compare names and bytes. RelsXml and TypesXml produce the XML that ZipOf packs;
 * MembersOf reads an archive back, and MemberText and NamesOf are built on it. Everything works in
 * memory on byte streams.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "excel/xlsx/package/XLSBookOPC.h"
#include "excel/xlsx/package/XLSZip.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm::pkgtest {

using TMembers = std::vector<std::pair<std::string, std::string>>;

// An archive of literal members, written by our ZIP writer.
inline std::string ZipOf(const TMembers& members) {
    // The bytes are copied out only after Close, since a ZIP archive ends with its central
    // directory.
    TBytesStream out;
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    for (const auto& [name, bytes] : members) {
        TBytesStream data(bytes);
        zip.AddFile(name, data);
    }
    zip.Close();
    return std::string(out.Bytes());
}

// The members of an archive in order, with their bytes.
inline TMembers MembersOf(std::string_view archive) {
    // A vector of pairs rather than a map, so the order of the archive can be checked and a
    // repeated name would show.
    TBytesStream in(archive);
    TXLSZipArchive zip;
    zip.OpenRead(in);
    TMembers members;
    for (int32_t i = 0; i < zip.Count(); ++i) {
        TBytesStream bytes;
        zip.GetItems(i)->ExtractToStream(bytes);
        members.emplace_back(zip.GetItems(i)->GetFileName(), std::string(bytes.Bytes()));
    }
    return members;
}

// The bytes of one member, "<missing>" without it.
inline std::string MemberText(std::string_view archive, const std::string& name) {
    // Extracts the whole archive on each call and returns the first match.
    for (const auto& [n, bytes] : MembersOf(archive))
        if (n == name) return bytes;
    return "<missing>";
}

// A part's bytes written and the part closed, as the workbook writer does.
inline void Write(TOPCContainer& opc, TOPCItem& item, std::string_view bytes) {
    // Children that need the item open must be added before this call; closing the item again
    // afterwards throws.
    TBytesStream data(bytes);
    opc.WriteItem(item, data);
    opc.CloseItem(item);
}

// Goes through MembersOf, so the members are extracted too, not just listed.
inline std::vector<std::string> NamesOf(std::string_view archive) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : MembersOf(archive)) names.push_back(name);
    return names;
}

// Leaving out the last value in a braced list gives an internal relationship.
struct TRel {
    std::string id, type, target;
    bool external = false;
};

// Values are inserted without escaping, so ids, types and targets must not contain quotes,
// ampersands or angle brackets.
inline std::string RelsXml(const std::vector<TRel>& rels) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const TRel& r : rels)
        xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"" +
               (r.external ? " TargetMode=\"External\"" : "") + "/>";
    return xml + "</Relationships>";
}

// The extra text is raw XML placed after the two defaults, so it can hold further Default and
// Override elements.
inline std::string TypesXml(const std::string& extra = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           extra + "</Types>";
}


}  // namespace qm::pkgtest
