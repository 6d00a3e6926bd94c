/*
 * Loads short XML texts into the document classes for relationships and content types, checks the
 * resulting objects, then saves them and compares the text character by character. Load returns
 * what the parser reported through the document's error callback, and Saved returns what the
 * document writes. Unknown attributes and elements are only reported and the load goes on, while
 * excessive nesting and surplus end tags throw and are caught with ErrorOf. The exact comparisons
 * also pin attribute order, escaping and line ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/xlsx/package/xgdParseContentType.h"
#include "excel/xlsx/package/xgdParseOPC.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;
using namespace xgdParseOPC;
using namespace xgdParseContentType;

// Ends in a lone carriage return, as the writer ends its lines. The expected texts below depend on
// it, so an editor or helper that normalises line ends would break them.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// The error handler writes into a local vector by reference, so it is detached before the function
// returns; a handler left on the document would point at a vector that no longer exists.
template <typename TDoc>
std::vector<std::string> Load(TDoc& doc, std::string_view xml) {
    std::vector<std::string> reports;
    doc.Errors.SetOnError([&](TXgdPErrors& e) { reports.push_back(e.Text); });
    pkgtest::TBytesStream s(xml);
    doc.LoadFromStream(s);
    doc.Errors.SetOnError(nullptr);
    return reports;
}

// Copies the bytes into a string because the stream that holds them is local.
template <typename TDoc>
std::string Saved(TDoc& doc) {
    pkgtest::TBytesStream out;
    doc.SaveToStream(out);
    return std::string(out.Bytes());
}

TEST(GeneratedClasses, RelationshipsReadAndWrite) {
    TXGDDocOPC doc;
    const auto reports = Load(doc,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<Relationships xmlns=\"http://r\">"
                              "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\"/>"
                              "<Relationship Id=\"rId2\" Type=\"t2\" Target=\"http://x\" TargetMode=\"External\"/>"
                              "<Relationship Id=\"rId3\" Type=\"t3\" Target=\"b\" TargetMode=\"internal\" Id2=\"z\"/>"
                              "<Relationship Id=\"rId4\" Type=\"t4\" Target=\"c\" TargetMode=\"Other\" dI=\"q\"/>"
                              "</Relationships>");
    // "dI" has the letters of "Id" in another order and must not be taken for it: it is reported,
    // and the fourth relationship keeps the id "rId4".
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Attribute \"Id2\"", "Row 0: Unknown Attribute \"dI\""}));
    ASSERT_EQ(doc.Root.RootAttributes.GetCount(), 1);
    EXPECT_EQ(doc.Root.RootAttributes.GetItems(0), "xmlns=\"http://r\"");
    TCT_RelationshipXgdList& rels = doc.GetRelationships().Relationships;
    ASSERT_EQ(rels.Count(), 4);
    // 255 stands for a TargetMode that was not given, and the attribute is then left out on
    // saving. Matching ignores case, so "internal" is accepted and comes back as "Internal"; the
    // unknown value "Other" ends up as external.
    EXPECT_EQ(rels.Items(0)->TargetMode, 255);
    EXPECT_EQ(rels.Items(1)->TargetMode, sttmExternal);
    EXPECT_EQ(rels.Items(2)->TargetMode, sttmInternal);
    EXPECT_EQ(rels.Items(2)->Id, "rId3");
    EXPECT_EQ(rels.Items(3)->TargetMode, sttmExternal);
    EXPECT_EQ(rels.Items(3)->Id, "rId4");
    EXPECT_TRUE(rels.Items(0)->Flags & TXGDBase::xfRead);

    // Attributes are written in the class's own order, not in that of the input, and the two
    // unknown ones are gone.
    EXPECT_EQ(Saved(doc), kDecl +
                              "<Relationships xmlns=\"http://r\"\r\n>\r"
                              "<Relationship Target=\"a.xml\" Type=\"t1\" Id=\"rId1\" />\r"
                              "<Relationship TargetMode=\"External\" Target=\"http://x\" Type=\"t2\" Id=\"rId2\" />\r"
                              "<Relationship TargetMode=\"Internal\" Target=\"b\" Type=\"t3\" Id=\"rId3\" />\r"
                              "<Relationship TargetMode=\"External\" Target=\"c\" Type=\"t4\" Id=\"rId4\" />\r"
                              "</Relationships>\r");
}

TEST(GeneratedClasses, RelationshipsBuiltByThePackage) {
    TXGDDocOPC doc;
    doc.Root.RootAttributes.AddNameValue("xmlns", "http://r");
    TCT_Relationship* r = doc.GetRelationships().Relationships.Add();
    r->Id = "rId1";
    r->Type = "t";
    r->Target = "x&y.xml";
    // A root attribute added by name and value is followed by a space before the line break,
    // whereas one kept from a loaded text is not. Compare the expected root tag in the test above.
    EXPECT_EQ(Saved(doc), kDecl +
                              "<Relationships xmlns=\"http://r\" \r\n>\r"
                              "<Relationship Target=\"x&amp;y.xml\" Type=\"t\" Id=\"rId1\" />\r"
                              "</Relationships>\r");
    // A namespace with characters to escape is escaped when it is written back.
    TXGDDocOPC reread;
    Load(reread, "<Relationships xmlns=\"a&amp;&quot;b\"/>");
    EXPECT_EQ(Saved(reread), kDecl);  // nothing assigned: only the declaration
    EXPECT_EQ(reread.Root.RootAttributes.GetItems(0), "xmlns=\"a&amp;&quot;b\"");
    // Repeated names and names that are not XML names are not kept for writing back.
    TXGDDocOPC odd;
    const auto reports = Load(odd, "<Relationships xmlns=\"a\" xmlns=\"b\" 1x=\"c\"><Relationship Id=\"r\"/></Relationships>");
    // The first xmlns wins; the second is reported like an unknown attribute, so the count stays
    // at 1.
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Attribute \"xmlns\"", "Row 0: Unknown Attribute \"1x\""}));
    EXPECT_EQ(odd.Root.RootAttributes.GetCount(), 1);
}

TEST(GeneratedClasses, ContentTypesReadAndWrite) {
    TXGDDocContentType empty;
    EXPECT_EQ(Saved(empty), kDecl);

    TXGDDocContentType doc;
    const auto reports = Load(doc,
                              "<Types xmlns=\"http://c\">"
                              "<Default Extension=\"rels\" ContentType=\"r\"/>"
                              "<Foo/>"
                              "<Bar><Default Extension=\"xml\" ContentType=\"x\"/></Bar>"
                              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"w\"/>"
                              "<Tpyes/>"
                              "</Types>");
    // "Tpyes" is "Types" with two letters swapped and must be reported, not matched. An unknown
    // element does not hide its children: the Default inside Bar is still read, which makes two
    // defaults.
    EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Element \"Foo\"", "Row 0: Unknown Element \"Bar\"",
                                                 "Row 0: Unknown Element \"Tpyes\""}));
    TCT_Types& types = doc.GetTypes();
    ASSERT_EQ(types.Defaults.Count(), 2);
    EXPECT_EQ(types.Defaults.Items(1)->Extension, "xml");
    ASSERT_EQ(types.Overrides.Count(), 1);
    EXPECT_EQ(types.Overrides.Items(0)->PartName, "/xl/workbook.xml");
    // Defaults come before overrides, and the entry found inside Bar is written directly under
    // Types.
    EXPECT_EQ(Saved(doc), kDecl +
                              "<Types xmlns=\"http://c\"\r\n>\r"
                              "<Default Extension=\"rels\" ContentType=\"r\" />\r"
                              "<Default Extension=\"xml\" ContentType=\"x\" />\r"
                              "<Override ContentType=\"w\" PartName=\"/xl/workbook.xml\" />\r"
                              "</Types>\r");
}

TEST(GeneratedClasses, HostileNestingAndStrayEndTags) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<Relationships>";
    TXGDDocOPC nested;
    // 100000 open tags without an end tag: the depth limit has to stop the load with an error
    // before the nesting exhausts the stack.
    EXPECT_EQ(ErrorOf([&] { Load(nested, deep); }), "XML nesting deeper than 1000 levels");
    TXGDDocOPC stray;
    // The second end tag has no open element left to close, so the parser's element list is asked
    // for index -1 and its range check throws.
    EXPECT_EQ(ErrorOf([&] { Load(stray, "<Relationships></Relationships></Relationships><Relationship/>"); }),
              "List index out of bounds (-1)");
    TXGDDocContentType types;
    EXPECT_EQ(ErrorOf([&] { Load(types, "</Types>"); }), "List index out of bounds (-1)");
    // The same document object loads normally after the failed load, and the one Default is all it
    // holds.
    EXPECT_EQ(ErrorOf([&] { Load(types, "<Types><Default Extension=\"a\"/></Types>"); }), "");
    EXPECT_EQ(types.GetTypes().Defaults.Count(), 1);
}

}  // namespace
}  // namespace qm
