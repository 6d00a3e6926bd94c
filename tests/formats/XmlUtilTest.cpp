/*
 * Checks that the root element's name is found behind whatever may precede it, first in text held
 * in memory and then in a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "formats/UXmlUtil.h"

using namespace qm;

TEST(XmlUtilTest, RootElementName) {
    struct TCase {
        const char* Name;
        std::string Head;
        std::string Root;
    };
    // Declarations, comments and a document type are skipped, including the element declaration
    // inside its subset. A name cut off by the end of the text still counts, and text without an
    // element gives an empty name.
    const std::vector<TCase> cases = {
        {"plain", "<catalog><book/></catalog>", "catalog"},
        {"declaration, stylesheet, comments and a document type with its subset",
         "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?xml-stylesheet href=\"s.xsl\"?>\r\n<!-- one -->"
         "<!-- two -->\r\n<!DOCTYPE note [\r\n<!ELEMENT note (to)>\r\n]>\r\n<!-- three "
         "-->\r\n<note><to>x</to></note>",
         "note"},
        {"document type without a subset", "<!DOCTYPE html SYSTEM \"x.dtd\"><html lang=\"en\">", "html"},
        {"attributes", "<root a=\"1\">", "root"},
        // The name ends at any white space and at "/", not only at a blank.
        {"tab after the name", "<root\ta=\"1\">", "root"},
        {"line break after the name", "<root\r\n  a=\"1\">", "root"},
        {"empty-element root", "<root/>", "root"},
        {"unended", "<root", "root"},
        {"empty", "  \r\n ", ""},
        {"no element", "just text", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(UXmlUtil::RootElementNameOfHead(c.Head), c.Root) << c.Name;

    // From a file: a byte-order mark and a head of many lines.
    TTempDir dir;
    // The three mark bytes come before the declaration and must not hide it.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < 50; ++i) text += "<!-- " + std::to_string(i) + " -->\n";
    // The child's name is the start of the root's name, so the expected "orders" shows that the
    // root is taken in full.
    text += "<orders>\n<order/>\n</orders>\n";
    EXPECT_EQ(UXmlUtil::GetRootElementName(dir.Write("o.xml", text)), "orders");
}
