/*
 * Exercises the package container at three levels: the tree of items with their names and ids, the
 * content type table, and whole packages written to and read from memory. Writing adds items below
 * a parent, streams their bytes, closes them, and lets Close append the content types and
 * relationships. Reading starts from the root relationships and follows them down to build the
 * same kind of tree. Several tests patch bytes of an otherwise well-formed archive to see how
 * false sizes, checksums and data are handled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "excel/xlsx/package/XLSBookOPC.h"
#include "tests/excel/xlsx/package/OpcTestUtil.h"

namespace qm {
namespace {

using namespace pkgtest;

const std::string kT = "http://t/";  // a relationship type of the tests

// A target is resolved against the folder of the item it is added to, and a leading slash starts
// at the package root instead. From xl/drawings/drawing1.xml, "../media/image1.png" gives
// xl/media/image1.png and "./x/../y.xml" gives xl/drawings/y.xml.
TEST(OpcItems, NamesIdsAndTargets) {
    TOPCContainer opc;
    TOPCItem& root = opc.Root();
    EXPECT_EQ(root.GetRelsName(), "_rels/.rels");
    TOPCItem* wb = root.AddChild(kT, "xl/workbook.xml");
    TOPCItem* drawing = wb->AddChild(kT, "drawings/drawing1.xml");
    TOPCItem* image = drawing->AddChild(kT, "../media/image1.png");
    EXPECT_EQ(image->GetFullName(), "xl/media/image1.png");
    EXPECT_EQ(image->GetPath(), "xl/media");
    EXPECT_EQ(drawing->GetRelsName(), "xl/drawings/_rels/drawing1.xml.rels");
    EXPECT_EQ(wb->AddChild(kT, "/xl/worksheets/sheet2.xml")->GetFullName(), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(drawing->AddChild(kT, "./x/../y.xml")->GetFullName(), "xl/drawings/y.xml");
    TOPCItem* foo = root.AddChild(kT, "foo.xml");
    EXPECT_EQ(foo->GetPath(), "");
    EXPECT_EQ(foo->GetFullName(), "foo.xml");

    // Ids in order; an internal target added twice is one relationship, a hyperlink two.
    EXPECT_EQ(wb->GetId(), "rId1");
    // Ids are numbered per parent: foo is the root's second child, although other items were
    // created in between.
    EXPECT_EQ(foo->GetId(), "rId2");
    EXPECT_EQ(root.AddChild(kT, "xl/workbook.xml"), wb);
    TOPCItem* h1 = drawing->AddExternalChild(kT, "http://x/");
    TOPCItem* h2 = drawing->AddExternalChild(kT, "http://x/");
    EXPECT_NE(h1, h2);
    EXPECT_EQ(h1->GetTarget(), "http://x/");
    // The image, y.xml and the two hyperlinks. The lookups below rely on this: ids match without
    // regard to case, an unknown id gives an empty target, and a target held twice finds the first
    // child.
    EXPECT_EQ(drawing->Count(), 4);
    EXPECT_EQ(drawing->FindChildById("RID1"), image);
    EXPECT_EQ(drawing->GetChildTarget("rId1"), "../media/image1.png");
    EXPECT_EQ(drawing->GetChildTarget("rId9"), "");
    EXPECT_EQ(drawing->FindChildByTarget("http://x/"), h1);

    // The list starts with foo to show that matches are appended and nothing is cleared: one entry
    // plus the drawing's four children makes five.
    TOPCItemList list{foo};
    EXPECT_TRUE(drawing->FindChildrenOfType(kT, list, false));
    EXPECT_EQ(list.size(), 5u);
    // All four children share the type, so asking for a single one throws, whereas a type without
    // a match gives nullptr.
    EXPECT_EQ(pkgtest::ErrorOf([&] { drawing->FindSingleChildOfType(kT); }),
              "OPC: only one item of type http://t/ excpected");
    EXPECT_EQ(drawing->FindSingleChildOfType("none"), nullptr);

    // Names that leave the package count as missing.
    struct TCase {
        const char* target;
        bool inside;
    };
    // The drawing lies two folders deep, so "../../b.xml" still lands in the package and a third
    // step up leaves it. Drive letters, server paths and backslashes count as outside whatever
    // they would resolve to: with slashes, the "g" entry would be xl/h.xml, which is inside.
    const TCase cases[] = {{"../media/a.png", true},  {"../../b.xml", true},     {"../../../c.xml", false},
                           {"/../d.xml", false},      {"C:/e.xml", false},       {"//server/share/f.xml", false},
                           {"g\\..\\..\\h.xml", false}, {"ok.xml", true}};
    for (const TCase& c : cases) EXPECT_EQ(drawing->AddChild(kT, c.target)->IsInside(), c.inside) << c.target;
    // The length is passed explicitly because the string would otherwise end at the embedded null
    // and become plain "n".
    EXPECT_FALSE(drawing->AddChild(kT, std::string("n\0.xml", 6))->IsInside());
    EXPECT_FALSE(h1->IsInside());
}

TEST(OpcItems, ContentTypes) {
    TOPC_ContentTypes types;
    // Set before Reset, which fills the table according to this flag: the workbook set has eight
    // defaults and no bmp, while the other set, checked at the end, has bmp but no vml.
    types.WorkbookDefaults = true;
    types.Reset();
    EXPECT_EQ(types.Count(), 8);
    EXPECT_EQ(types.FindDefault("bmp"), -1);
    // An extension that is already listed keeps its first content type.
    types.AddDefault("png", "other/png");
    EXPECT_EQ(static_cast<TOPC_ContentTypeDefault*>(types.GetItems(types.FindDefault("png")))->ContentType, "image/png");
    types.AddOverride("xl/workbook.xml", "w");
    // The same part with and without a leading slash is one override, so the count rises from 8 to
    // 9 only, the override sits at index 8, and the second call adds nothing.
    types.AddOverride("/xl/workbook.xml", "w2");
    EXPECT_EQ(types.Count(), 9);
    EXPECT_EQ(types.FindOverride("/xl/workbook.xml"), 8);
    TOPC_ContentTypes other;
    other.Reset();
    EXPECT_GE(other.FindDefault("bmp"), 0);
    EXPECT_EQ(other.FindDefault("vml"), -1);
}

// Parts appear in the archive in the order their bytes are written, not in the order they were
// added, so the sheet precedes the workbook. Close then adds the content types and the
// relationship parts, the root's first and then those further down the tree.
TEST(OpcContainer, WritesPartsContentTypesAndRelationships) {
    TBytesStream out;
    TOPCContainer opc;
    opc.RelationshipsNamespace = "http://r";
    opc.OpenWrite(out);
    TOPCItem* wb = opc.AddItem(opc.Root(), kT, "xl/workbook.xml", "application/w");
    TOPCItem* sheet = opc.AddItem(*wb, kT, "worksheets/sheet1.xml");
    opc.AddExternalItem(*sheet, kT, "http://example.com/?a=1&b=2");
    TOPCItem* foo = opc.AddItem(opc.Root(), kT, "foo.xml");
    // An item's own stream is closed before the item itself. WriteItem, used below for the
    // workbook, takes a finished stream instead.
    TStream* s = opc.CreateItemStream(*sheet);
    s->Write("<s/>", 4);
    opc.CloseItemStream(*sheet, s);
    opc.CloseItem(*sheet);
    TBytesStream data("<w/>");
    opc.WriteItem(*wb, data);
    opc.CloseItem(*wb);
    opc.WriteItem(*foo, data);
    // Closing ends writing for an item: a second close and a new stream both throw.
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.CloseItem(*sheet); }), "Close on not open OPC Item.");
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.CreateItemStream(*sheet); }), "OPC Item is not opened for writing.");
    opc.Close();

    const TMembers members = MembersOf(out.Bytes());
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m.first);
    EXPECT_EQ(names, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/workbook.xml", "foo.xml",
                                               "[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                               "xl/worksheets/_rels/sheet1.xml.rels"}));
    EXPECT_NE(members[3].second.find("<Override ContentType=\"application/w\" PartName=\"/xl/workbook.xml\" />"),
              std::string::npos);
    // The ampersand of the hyperlink is escaped on writing, and the external item appears here as
    // a relationship only, with no archive member of its own.
    EXPECT_EQ(members[6].second,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
              "<Relationships xmlns=\"http://r\" \r\n>\r"
              "<Relationship TargetMode=\"External\" Target=\"http://example.com/?a=1&amp;b=2\" "
              "Type=\"http://t/\" Id=\"rId1\" />\r</Relationships>\r");
}

// Follows relationships from the root to a, to b, and back to a. Ids come from the package and are
// not renumbered, so children are looked up by the ids written above.
TEST(OpcContainer, ReadsTheTreeAndKeepsIds) {
    const std::string package = ZipOf({
        {"[Content_Types].xml", TypesXml("<Default Extension=\"png\" ContentType=\"other/png\"/>"
                                         "<Override PartName=\"/a.xml\" ContentType=\"application/a\"/>")},
        {"_rels/.rels", RelsXml({{"rId7", kT, "a.xml"}, {"x1", kT, "http://h/", true}})},
        {"a.xml", "<a/>"},
        {"_rels/a.xml.rels", RelsXml({{"rId3", kT, "sub/b.xml"}})},
        {"sub/b.xml", "<b/>"},
        // b relates back to a: the cycle is read once and ends.
        {"sub/_rels/b.xml.rels", RelsXml({{"rId1", kT, "../a.xml"}, {"rId2", kT, "../../outside.xml"}})},
    });
    TBytesStream in(package);
    TOPCContainer opc;
    opc.MarkUsedFlag = true;
    opc.OpenRead(in);
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.OpenRead(in); }), "OPC is allready open");
    TOPCItem& root = opc.Root();
    ASSERT_EQ(root.Count(), 2);
    TOPCItem* a = root.FindChildById("rId7");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(root.GetItems(1)->Internal, 0);
    TOPCItem* b = a->FindChildById("rId3");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetFullName(), "sub/b.xml");
    TOPCItem* aAgain = b->FindChildById("rId1");
    ASSERT_NE(aAgain, nullptr);
    EXPECT_EQ(aAgain->Count(), 0);  // not descended into again
    // The number does not follow the highest id read: a has a single child, rId3, and the next id
    // is still rId2.
    EXPECT_EQ(a->NextId(), "rId2");
    // The package declares "other/png", but the built-in default for png stays in force.
    EXPECT_EQ(static_cast<TOPC_ContentTypeDefault*>(
                  opc.ContentTypes.GetItems(opc.ContentTypes.FindDefault("png")))->ContentType,
              "image/png");

    // Finding an item also opens it for reading, hence OpenMode 1. An unknown id gives nullptr,
    // but a known id with another type throws, so callers have to handle both outcomes.
    EXPECT_EQ(opc.FindItem(root, kT, "rId7"), a);
    EXPECT_EQ(a->OpenMode, 1);
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.FindItem(root, "other", "rId7"); }),
              "OPC Item is not of excpected type \"other\"");
    EXPECT_EQ(opc.FindItem(root, kT, "nope"), nullptr);
    // Opening the stream reads b's four bytes and, with MarkUsedFlag set, marks it used. That is
    // why b is not among the unread items below.
    std::unique_ptr<TStream> stream = opc.OpenItemStream(*b);
    EXPECT_EQ(stream->GetSize(), 4);
    EXPECT_TRUE(b->Used);
    TOPCItem* outside = b->FindChildById("rId2");
    // From the folder sub, two steps up leave the package; the item exists in the tree, but
    // opening it fails under its resolved name.
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.OpenItemStream(*outside); }), "Can not find file ../outside.xml in ZIP");

    TOPCItemList unread;
    opc.CollectUnreadItems(unread);
    ASSERT_EQ(unread.size(), 4u);  // a, its copy below b, outside.xml, the hyperlink
    EXPECT_EQ(unread[0], a);
    // a was found and opened above but its stream was never read, so it counts as unread and its
    // bytes are loaded here. Its content type comes from the override for /a.xml.
    ASSERT_TRUE(a->Bytes);
    EXPECT_EQ(a->Bytes->GetSize(), 4);
    EXPECT_EQ(a->ContentType, "application/a");
    EXPECT_FALSE(outside->Bytes);
    opc.Close();
    EXPECT_EQ(opc.State(), 0);
}

TEST(OpcContainer, MissingAndOversizedParts) {
    TOPCContainer opc;
    TBytesStream noTypes(ZipOf({{"a.xml", "<a/>"}}));
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.OpenRead(noTypes); }), "Can not find file [Content_Types].xml in ZIP");
    // A failed open leaves the container closed, so the same object can open the next package.
    EXPECT_EQ(opc.State(), 0);

    TBytesStream noRels(ZipOf({{"[Content_Types].xml", TypesXml()}}));
    opc.OpenRead(noRels);
    // Without a relationships part the package opens with an empty tree; only the content types
    // are required.
    EXPECT_EQ(opc.Root().Count(), 0);
    opc.Close();

    // A relationships part that declares 300 MiB is refused before a byte of it is read.
    std::string big = ZipOf({{"[Content_Types].xml", TypesXml()}, {"_rels/.rels", RelsXml({})}});
    // Patches the declared size in both places where the name follows a ZIP header. A local header
    // is 30 bytes long with the uncompressed size at offset 22; a central one is 46 bytes long
    // with it at 24. The step of 11 is the length of "_rels/.rels".
    for (std::size_t at = 0; (at = big.find("_rels/.rels", at)) != std::string::npos; at += 11) {
        const bool local = big.compare(at - 30, 4, "PK\x03\x04") == 0;
        const std::size_t size = local ? at - 30 + 22 : at - 46 + 24;
        const uint32_t declared = 300u << 20;
        // ZIP numbers are stored low byte first: 300 MiB is 0x12C00000 and becomes 00 00 C0 12.
        for (int k = 0; k < 4; ++k) big[size + k] = static_cast<char>((declared >> (8 * k)) & 0xFF);
    }
    TBytesStream oversized(big);
    EXPECT_EQ(pkgtest::ErrorOf([&] { opc.OpenRead(oversized); }), "Package part \"_rels/.rels\" is larger than 256 MiB");
}

// A kept part whose member lies is read in steps as its bytes come, then left out with the reason;
// its neighbours are kept.
TEST(OpcContainer, AKeptPartThatLiesIsLeftOut) {
    std::string picture(4000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 % 251);
    const std::string honest = ZipOf({{"[Content_Types].xml", TypesXml()},
                                      {"_rels/.rels", RelsXml({{"rId1", kT, "pic.png"}, {"rId2", kT, "b.xml"}})},
                                      {"pic.png", picture},
                                      {"b.xml", "<b/>"}});
    // The offsets of pic.png's local and central headers: where its name follows a signature.
    const auto header = [&](std::string_view signature, std::size_t size) {
        // The name may also occur elsewhere, so a hit counts only if the signature stands exactly
        // one header length before it. The test at >= size keeps the unsigned subtraction from
        // wrapping around.
        for (std::size_t at = 0; (at = honest.find("pic.png", at)) != std::string::npos; ++at)
            if (at >= size && honest.compare(at - size, 4, signature) == 0) return at - size;
        return std::string::npos;
    };
    const std::size_t local = header("PK\x03\x04", 30);
    const std::size_t central = header("PK\x01\x02", 46);
    ASSERT_EQ(honest.compare(local, 4, "PK\x03\x04"), 0);
    ASSERT_EQ(honest.compare(central, 4, "PK\x01\x02"), 0);
    const auto put32 = [](std::string& bytes, std::size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    };
    // A null Reason means that only the "pic.png: " prefix of the report is compared, because the
    // rest of the text is not fixed by this test.
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Lie;
        const char* Reason;
    };
    // The member's data starts after the 30 header bytes and the 7 characters of "pic.png".
    // Overwriting its start with 0xFF gives a reserved deflate block type, which cannot be
    // inflated.
    const std::size_t data = local + 30 + 7;
    const TCase cases[] = {
        {"declares 4 GiB",
         [&](std::string& z) {
             // Both headers are changed alike so that they agree with each other. The value stays
             // one below 0xFFFFFFFF, which in ZIP refers the reader to a ZIP64 size field.
             put32(z, local + 22, 0xFFFFFFFE);
             put32(z, central + 24, 0xFFFFFFFE);
         },
         "Package part \"pic.png\" is larger than 256 MiB"},
        {"declares less than it holds",
         [&](std::string& z) {
             // The picture holds 4000 bytes, so inflating must stop once the output exceeds the
             // declared 100.
             put32(z, local + 22, 100);
             put32(z, central + 24, 100);
         },
         "ZIP member \"pic.png\" is larger than declared"},
        {"another CRC",
         [&](std::string& z) {
             // The checksum lies at offset 14 of the local header and 16 of the central one; the
             // data itself is untouched.
             put32(z, local + 14, 0x12345678);
             put32(z, central + 16, 0x12345678);
         },
         "ZIP member \"pic.png\" is damaged (CRC error)"},
        {"deflate data that does not inflate", [&](std::string& z) { z.replace(data, 8, std::string(8, '\xFF')); },
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string lying = honest;
        c.Lie(lying);
        TBytesStream in(lying);
        TOPCContainer opc;
        // Opening succeeds in each case, because the picture's data is not read until the unread
        // items are collected.
        opc.OpenRead(in);
        TOPCItemList unread;
        std::vector<std::string> leftOut;
        opc.CollectUnreadItems(unread, [&](const std::string& part, const std::string& reason) {
            leftOut.push_back(part + ": " + reason);
        });
        // The damaged picture stays in the list, but without Bytes, so a caller must test Bytes
        // before using an entry. b.xml follows with its four bytes, and the callback reports the
        // picture once.
        ASSERT_EQ(unread.size(), 2u);
        EXPECT_FALSE(unread[0]->Bytes);
        ASSERT_TRUE(unread[1]->Bytes);
        EXPECT_EQ(unread[1]->Bytes->GetSize(), 4);
        ASSERT_EQ(leftOut.size(), 1u);
        if (c.Reason)
            EXPECT_EQ(leftOut[0], std::string("pic.png: ") + c.Reason);
        else
            EXPECT_EQ(leftOut[0].rfind("pic.png: ", 0), 0u) << leftOut[0];
        opc.Close();
    }
}

// A chain in which each part relates to the next, longer than the limit. The root and p0 to p98
// have children, which makes 100 steps; p99 is in the tree, but its own relationships are not
// followed even though the archive holds them.
TEST(OpcContainer, DescentStopsAtDepth100) {
    TMembers members = {{"[Content_Types].xml", TypesXml()}, {"_rels/.rels", RelsXml({{"rId1", kT, "p0.xml"}})}};
    for (int i = 0; i < 150; ++i) {
        members.push_back({"p" + std::to_string(i) + ".xml", "<p/>"});
        members.push_back({"_rels/p" + std::to_string(i) + ".xml.rels",
                           RelsXml({{"rId1", kT, "p" + std::to_string(i + 1) + ".xml"}})});
    }
    TBytesStream in(ZipOf(members));
    TOPCContainer opc;
    opc.OpenRead(in);
    int depth = 0;
    for (TOPCItem* item = &opc.Root(); item->Count() > 0; item = item->GetItems(0)) ++depth;
    EXPECT_EQ(depth, 100);
}

}  // namespace
}  // namespace qm
