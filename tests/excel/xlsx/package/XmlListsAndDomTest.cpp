/*
 * These tests cover the typed value lists and the small XML tree. The lists are filled from
 * delimited text or single strings and written back, which shows where a bad entry is reported and
 * where it raises. The tree is loaded from text, searched, changed, cloned and saved again, and
 * the saved bytes are compared exactly, down to the blank after each attribute and the CR after
 * each element. One tree is often loaded several times in a test, so the checks also show that a
 * new load replaces the old content, even after a failed one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/xlsx/package/xgdPLists.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;

using pkgtest::kDecl;

TEST(XgdLists, DelimitedTextOfTheTypedLists) {
    TLongwordXgdList ints;
    int errors = 0;
    ints.OnError = [&](TBaseXgdList& list) {
        ++errors;
        EXPECT_EQ(&list, &ints);
    };
    // The double blank yields an empty entry. That entry and the x are each reported through
    // OnError and skipped, which leaves three values and two errors.
    ints.SetDelimitedText("1 2  x 3");
    EXPECT_EQ(ints.GetCount(), 3);
    EXPECT_EQ(ints.GetDelimitedText(), "1 2 3");
    EXPECT_EQ(errors, 2);
    // A new text replaces the old values, and the trailing blank adds no entry.
    ints.SetDelimitedText("4 ");
    EXPECT_EQ(ints.GetDelimitedText(), "4");
    ints.Add(-1);
    EXPECT_EQ(ints.GetAsString(1), "-1");
    // Adding a single string raises on bad input; only delimited text reports through OnError and
    // goes on.
    EXPECT_EQ(ErrorOf([&] { ints.AddAsString("2147483648"); }), "'2147483648' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { ints.Items(5); }), "List index out of bounds (5)");

    TBooleanXgdList bools;
    bools.Add(true);
    bools.Add(false);
    // Delimited text writes booleans with a capital letter, single items without one.
    EXPECT_EQ(bools.GetDelimitedText(), "True False");
    EXPECT_EQ(bools.GetAsString(0), "true");
    EXPECT_EQ(ErrorOf([&] { bools.AddAsString("yes"); }), "Invalid boolean value \"yes\"");
    bools.SetDelimitedText("true 1 FALSE");
    EXPECT_EQ(bools.GetDelimitedText(), "True False");  // "1" is not taken from delimited text

    TFormatSettings saved = FormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = ',';
    // The settings are shared by the whole process, so they are put back as soon as the float
    // checks are done. In between, the list must still write 1.5 with a point and drop "1,5" as
    // unreadable.
    SetFormatSettings(comma);
    TExtendedXgdList floats;
    floats.Add(1.5);
    floats.Add(2);
    EXPECT_EQ(floats.GetDelimitedText(), "1.5 2");
    floats.SetDelimitedText("0.25 1,5");
    EXPECT_EQ(floats.GetDelimitedText(), "0.25");
    SetFormatSettings(saved);

    TTDateTimeXgdList dates;
    dates.AddAsString("2020-01-01T13:05:09Z");
    EXPECT_EQ(dates.GetAsString(0), "2020-01-01T13:05:09Z");
    // Empty text clears the list and does not count as one bad date.
    dates.SetDelimitedText("");
    EXPECT_EQ(dates.GetCount(), 0);
    EXPECT_EQ(ErrorOf([&] { dates.SetDelimitedText("1"); }), "Not implemented: TryXmlStrToDateTime");
}

TEST(XgdLists, StringListTextsAndElements) {
    TStringXgdList names;
    // The pair is stored as one string with a blank after the closing quote, which is why the
    // search text below needs that blank too. IndexOf ignores case but matches whole entries only.
    names.AddNameValue("xmlns", "u");
    EXPECT_EQ(names.GetText(), "xmlns=\"u\" \r\n");
    EXPECT_EQ(names.IndexOf("XMLNS=\"U\" "), 0);
    EXPECT_EQ(names.IndexOf("x"), -1);

    TStringXgdList items;
    items.Add("a");
    items.Add("");
    pkgtest::TBytesStream out;
    TXgdWriteXML w;
    w.BeginDocument(out);
    items.WriteAsElements(w, "vt:lpstr");
    // Flushed before the bytes are compared, so that nothing is still held back in the writer. The
    // empty string is written as a start and end tag, not in the short form.
    w.Flush();
    EXPECT_EQ(std::string(out.Bytes()), kDecl + "<vt:lpstr>a</vt:lpstr>\r<vt:lpstr></vt:lpstr>\r");

    TStringXgdList quoted;
    quoted.Add("a b");
    quoted.Add("c\"d");
    quoted.Add("e");
    // An entry containing the delimiter or a quote is put in quotes, and inner quotes are doubled.
    // Once the delimiter is a comma, "y z" no longer needs quoting.
    EXPECT_EQ(quoted.GetDelimitedText(), "\"a b\" \"c\"\"d\" e");
    quoted.SetDelimitedText("x \"y z\"");
    EXPECT_EQ(quoted.GetCount(), 2);
    EXPECT_EQ(quoted.GetItems(1), "y z");
    quoted.SetDelimiter(',');
    EXPECT_EQ(quoted.GetDelimitedText(), "x,y z");
    quoted.SetAsString(0, "w");
    EXPECT_EQ(quoted.GetAsString(0), "w");
}

// Returns a copy, since Bytes() only points into the stream, which is gone when the function
// returns.
std::string Save(TXgdSimpleDOM& dom) {
    pkgtest::TBytesStream out;
    dom.SaveToStream(out);
    return std::string(out.Bytes());
}

TEST(XgdSimpleDom, ParsesAndSavesATree) {
    TXgdSimpleDOM dom;
    EXPECT_TRUE(dom.IsEmpty());
    EXPECT_EQ(Save(dom), kDecl);
    // The declaration and the comment make no nodes, so the first child of the root is the element
    // a.
    dom.LoadFromString("<?xml version=\"1.0\"?><!-- c --><a x=\"1\"><b>t</b><c/></a>");
    TXgdDOMNode* a = dom.Root().GetItems(0);
    EXPECT_EQ(a->Name, "a");
    EXPECT_EQ(a->Parent, &dom.Root());
    EXPECT_EQ(a->Attributes.GetValue("x"), "1");
    ASSERT_EQ(a->GetCount(), 2);
    EXPECT_EQ(a->GetItems(0)->Text, "t");
    EXPECT_EQ(a->GetItems(1)->Name, "c");
    EXPECT_EQ(Save(dom), kDecl + "<a x=\"1\" >\r<b>t</b>\r<c/>\r</a>\r");

    struct TCase {
        const char* name;
        std::string xml;
        std::string saved;
    };
    const TCase cases[] = {
        {"leaf text trimmed", "<a>  x\r\n</a>", "<a>x</a>\r"},
        {"attribute normalised", "<a v=\"\r\na\tb\r\nc\n\"/>", "<a v=\"ab c\" />\r"},
        {"only the first root", "<a/><b/>", "<a/>\r"},
        {"text beside children dropped", "<a>x<b/>y<c>z</c>w</a>", "<a>\r<b/>\r<c>z</c>\r</a>\r"},
        {"a repeated attribute keeps the first", "<a x=\"1\" y=\"2\" x=\"3\"/>", "<a x=\"1\" y=\"2\" />\r"},
        {"prefixes and namespaces kept", "<cp:p xmlns:cp=\"u&amp;v\"><dc:t>&lt;</dc:t></cp:p>",
         "<cp:p xmlns:cp=\"u&amp;v\" >\r<dc:t>&lt;</dc:t>\r</cp:p>\r"},
    };
    // The same tree is loaded again for each case, so anything left from the previous one would
    // show up in the saved text.
    for (const auto& c : cases) {
        dom.LoadFromString(c.xml);
        EXPECT_EQ(Save(dom), kDecl + c.saved) << c.name;
    }

    // A tag with many attributes goes another way to drop the repeated ones.
    std::string many = "<a", kept = "<a";
    // Forty attributes share thirty names: n0 to n9 come back as numbers 30 to 39 with new values.
    // The first value of each must win, so only the first thirty are expected.
    for (int i = 0; i < 40; ++i) {
        const std::string attribute = " n" + std::to_string(i % 30) + "=\"" + std::to_string(i) + "\"";
        many += attribute;
        if (i < 30) kept += attribute;
    }
    dom.LoadFromString(many + "/>");
    EXPECT_EQ(Save(dom), kDecl + kept + " />\r");
}

TEST(XgdSimpleDom, FindPathAttributesAndClone) {
    TXgdSimpleDOM dom;
    dom.LoadFromString("<cp:coreProperties><dc:creator>me</dc:creator><n a=\"12\" b=\"abc\"/></cp:coreProperties>");
    TXgdDOMNode& root = dom.Root();
    // The path starts at the children of the node it is called on, and prefixes are part of the
    // names. The flag chooses between a null result and an exception when a step is missing.
    EXPECT_EQ(root.FindPath("cp:coreProperties/dc:creator", false)->Text, "me");
    EXPECT_EQ(root.FindPath("cp:coreProperties/dcterms:created", false), nullptr);
    EXPECT_EQ(ErrorOf([&] { root.FindPath("cp:coreProperties/dcterms:created", true); }),
              "XML error: Can not find expected node \"dcterms:created\"");
    // The message names the path from the step that failed onwards: here the first step, so all of
    // "x/y", and above only the last one.
    EXPECT_EQ(ErrorOf([&] { root.FindPath("x/y", true); }), "XML error: Can not find expected node \"x/y\"");

    TXgdDOMAttributes& attrs = root.FindPath("cp:coreProperties/n", true)->Attributes;
    // The default stands in only for a missing attribute. One that is there but isn't a number,
    // like "abc", gives 0.
    EXPECT_EQ(attrs.GetIntValue("missing", 5), 5);
    EXPECT_EQ(attrs.GetIntValue("b", 5), 0);
    EXPECT_EQ(attrs.GetIntValue("a", 5), 12);
    attrs.SetIntValue("a", 13);
    // Setting an unknown name adds it, so a, b and c make three. Names are case-sensitive, so "C"
    // is not found.
    attrs.SetIntValue("c", -1);
    EXPECT_EQ(attrs.GetCount(), 3);
    EXPECT_EQ(attrs.GetValue("a"), "13");
    EXPECT_EQ(attrs.Find("C"), nullptr);

    TXgdDOMNode* props = root.GetItems(0);
    std::unique_ptr<TXgdDOMNode> copy = props->Clone();
    // The clone keeps the original's Parent, although the caller owns it. Its children are copies
    // that point to the clone, so editing them leaves the original alone.
    EXPECT_EQ(copy->Parent, &root);
    ASSERT_EQ(copy->GetCount(), 2);
    for (int32_t i = 0; i < copy->GetCount(); ++i) EXPECT_EQ(copy->GetItems(i)->Parent, copy.get());
    copy->GetItems(0)->Text = "you";
    copy->AddChild("new");
    EXPECT_EQ(props->GetItems(0)->Text, "me");
    EXPECT_EQ(props->GetCount(), 2);

    // Extract hands over ownership but leaves Parent pointing at the old node until AddNode sets
    // it.
    std::unique_ptr<TXgdDOMNode> taken = props->Extract(0);
    EXPECT_EQ(props->GetCount(), 1);
    EXPECT_EQ(taken->Parent, props);
    // AddNode returns the new index: two cloned children plus "new" take 0 to 2, so this one gets
    // 3.
    EXPECT_EQ(copy->AddNode(std::move(taken)), 3);
    EXPECT_EQ(copy->GetItems(3)->Parent, copy.get());
    EXPECT_EQ(ErrorOf([&] { props->GetItems(7); }), "List index out of bounds (7)");
}

TEST(XgdSimpleDom, HostileNestingAndStrayEndTags) {
    TXgdSimpleDOM dom;
    std::string deep;
    // Far beyond the limit of 1000 levels, so the load must stop with an ordinary exception before
    // the depth can exhaust anything.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(ErrorOf([&] { dom.LoadFromString(deep); }), "XML nesting deeper than 1000 levels");
    EXPECT_EQ(dom.Root().GetCount(), 1);  // what was built stays

    std::string fine;
    // Exactly 1000 levels still pass, and elements left open at the end of the text raise nothing.
    for (int i = 0; i < 1000; ++i) fine += "<a>";
    EXPECT_EQ(ErrorOf([&] { dom.LoadFromString(fine); }), "");

    // An end tag with no open element left raises, and the message carries the index -1.
    EXPECT_EQ(ErrorOf([&] { dom.LoadFromString("<a></a></b><c/>"); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorOf([&] { dom.LoadFromString("</b>"); }), "List index out of bounds (-1)");
    // Names the reader takes but XML does not are refused when written, never written broken.
    dom.LoadFromString("<a><b<c/></a>");
    pkgtest::TBytesStream out;
    EXPECT_EQ(ErrorOf([&] { dom.SaveToStream(out); }), "Invalid XML name \"b<c\"");
    // The tree takes a new document after the failed loads and the failed save.
    dom.LoadFromString("<ok/>");
    EXPECT_EQ(dom.Root().GetItems(0)->Name, "ok");
    dom.Reset();
    EXPECT_TRUE(dom.IsEmpty());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The relaxed parse builds the tree of looser markup and replaces the tree like Parse.
TEST(XgdSimpleDom, ParseRelaxedBuildsTheTree) {
    TXgdSimpleDOM dom;
    dom.LoadFromString("<old/>");
    // Values without quotes and blanks around the equals sign are what the relaxed parse adds.
    const std::string xml = "<o:shapelayout v:ext=edit>\r\n<o:idmap v:ext = \"edit\" data=1/></o:shapelayout>";
    pkgtest::TBytesStream stream(xml);
    // The result is the number of bytes consumed, here the whole stream.
    EXPECT_EQ(dom.ParseRelaxed(stream), static_cast<int64_t>(xml.size()));
    ASSERT_EQ(dom.Root().GetCount(), 1);
    const TXgdDOMNode& layout = *dom.Root().GetItems(0);
    EXPECT_EQ(layout.Name, "o:shapelayout");
    EXPECT_EQ(layout.Attributes.GetValue("v:ext"), "edit");
    ASSERT_EQ(layout.GetCount(), 1);
    EXPECT_EQ(layout.GetItems(0)->Attributes.GetValue("v:ext"), "edit");
    EXPECT_EQ(layout.GetItems(0)->Attributes.GetValue("data"), "1");
    // A failed relaxed parse leaves the stack empty for the next parse.
    pkgtest::TBytesStream broken("<a><b x=1");
    EXPECT_THROW(dom.ParseRelaxed(broken), Exception);
    dom.LoadFromString("<c/>");
    EXPECT_EQ(dom.Root().GetItems(0)->Name, "c");
}

}  // namespace
}  // namespace qm
