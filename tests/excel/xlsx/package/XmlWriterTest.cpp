/*
 * Pins the exact bytes the XML writer puts into a stream, down to line ends and blanks. Attributes
 * and the Text field are set first and used up by the element written after them, while opened
 * elements are kept on a stack, so closing one needs no name. The tests also cover the limit on
 * attributes, the escaping, the check of names and the moment at which output leaves the writer;
 * one lets Python read the result back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "excel/xlsx/package/xgdPXML.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using pkgtest::ErrorOf;

using pkgtest::kDecl;

// The bytes a writer produces for one document.
struct TWritten {
    // The stream comes before the writer, so it exists when BeginDocument gets it and is destroyed
    // after the writer.
    pkgtest::TBytesStream stream;
    TXgdWriteXML w;
    TWritten() { w.BeginDocument(stream); }
    std::string Bytes() {
        // The writer may still hold output, so it must be flushed before the bytes are taken.
        w.Flush();
        return std::string(stream.Bytes());
    }
};

TEST(XmlWriter, BytesOfTheBasicOperations) {
    {
        TWritten t;
        t.w.BeginTag("a");
        t.w.EndTag();
        EXPECT_EQ(t.Bytes(), kDecl + "<a>\r</a>\r");
    }
    {
        TWritten t;
        // Attributes wait for the next element, whichever method writes it. A blank follows each
        // one, hence the " />" here and the " >" further down.
        t.w.AddAttribute("v", "\"1 < 2 & x\"");
        t.w.WriteSimpleTag("c");
        EXPECT_EQ(t.Bytes(), kDecl + "<c v=\"&quot;1 &lt; 2 &amp; x&quot;\" />\r");
    }
    {
        TWritten t;
        t.w.Text = "abc";
        t.w.WriteSimpleTag("t");
        EXPECT_TRUE(t.w.Text.empty());
        EXPECT_EQ(t.Bytes(), kDecl + "<t>abc</t>\r");
    }
    {
        // The text of an element with children comes after them.
        TWritten t;
        t.w.Text = "x";
        t.w.BeginTag("p");
        t.w.WriteEmptyTag("q");
        t.w.EndTag();
        EXPECT_EQ(t.Bytes(), kDecl + "<p>\r<q/>\r" + "x</p>\r");
    }
    {
        TWritten t;
        t.w.AddAttribute("a", "1");
        t.w.AddAttribute("b", "2");
        t.w.BeginTag("r");
        // An empty text still gives a start and an end tag, unlike WriteEmptyTag.
        t.w.WriteTextTag("e", "");
        t.w.AddAttribute("k", "'>");
        t.w.WriteTextTag("v", "caf\xC3\xA9");
        t.w.EndTag();
        EXPECT_EQ(t.Bytes(), kDecl + "<r a=\"1\" b=\"2\" >\r<e></e>\r<v k=\"&apos;&gt;\" >caf\xC3\xA9</v>\r</r>\r");
    }
    {
        TWritten t;
        // Raw attributes go out as they are, with no escaping and no added blank.
        t.w.AddRawAttributes("xmlns=\"u\" \r\n");
        t.w.BeginTag("Types");
        t.w.EndTag();
        EXPECT_EQ(t.Bytes(), kDecl + "<Types xmlns=\"u\" \r\n>\r</Types>\r");
    }
    // BeginTag was never called on this writer, so EndTag finds no name to close.
    TXgdWriteXML fresh;
    EXPECT_EQ(ErrorOf([&] { fresh.EndTag(); }), "Empty stack");
    TXgdStrStack stack;
    EXPECT_EQ(ErrorOf([&] { stack.Pop(); }), "Empty stack");
}

TEST(XmlWriter, AttributeBufferLimitAndLongTexts) {
    TWritten t;
    const std::string half(16383, 'a');
    t.w.AddAttribute("a", half);
    // 16,383 + 16,383 bytes of values plus the names and quotes pass 32,767.
    EXPECT_EQ(ErrorOf([&] { t.w.AddAttribute("b", half); }), "Write XML buffer owerflow");
    // A new writer for each check, since attributes not yet written stay in the buffer and count
    // towards the limit.
    TWritten one;
    EXPECT_EQ(ErrorOf([&] { one.w.AddAttribute("v", std::string(32767, 'x')); }), "Write XML buffer owerflow");
    TWritten raw;
    EXPECT_EQ(ErrorOf([&] { raw.w.AddRawAttributes(std::string(70000, 'x')); }), "Write XML buffer owerflow");

    // Element text has no limit and is never cut.
    TWritten text;
    const std::string big(100000, 'z');
    text.w.WriteTextTag("t", big);
    text.w.Text = big;
    text.w.WriteSimpleTag("u");
    EXPECT_EQ(text.Bytes(), kDecl + "<t>" + big + "</t>\r<u>" + big + "</u>\r");
}

TEST(XmlWriter, EscapingKeepsTheOutputWellFormed) {
    struct TCase {
        std::string value, text, attribute;
    };
    // TAB and line ends become references in attributes alone, because an XML parser turns literal
    // ones in a value into blanks. A text that already looks like an escape gets its underscore
    // escaped, _x0041_ to _x005F_x0041_, so that it is not read back as "A"; _x12_ lacks four hex
    // digits and stays. FF and C3 are two invalid bytes and give two U+FFFD.
    const TCase cases[] = {
        {"a\x01" "b", "a_x0001_b", "a_x0001_b"},
        {"t\tn\nr\r", "t\tn\nr\r", "t&#9;n&#10;r&#13;"},
        {"_x0041_ _x12_ _x", "_x005F_x0041_ _x12_ _x", "_x005F_x0041_ _x12_ _x"},
        {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE\xE2\x82\xAC", "_xFFFE_\xE2\x82\xAC", "_xFFFE_\xE2\x82\xAC"},
        {"&lt;", "&amp;lt;", "&amp;lt;"},
    };
    for (const auto& c : cases) {
        TWritten t;
        t.w.AddAttribute("v", c.value);
        t.w.WriteTextTag("t", c.value);
        EXPECT_EQ(t.Bytes(), kDecl + "<t v=\"" + c.attribute + "\" >" + c.text + "</t>\r") << c.value;
    }
}

TEST(XmlWriter, NamesMustBeXmlNames) {
    for (const char* good : {"a", "vt:lpstr", "_x-y.z9", "caf\xC3\xA9", "x:\xE4\xB8\xAD"}) {
        TWritten t;
        EXPECT_EQ(ErrorOf([&] {
                      t.w.AddAttribute(good, "1");
                      t.w.WriteTextTag(good, "v");
                  }),
                  "")
            << good;
    }
    for (const char* bad : {"", "1a", "-a", ".a", "a b", "a<b", "a>b", "a\"b", "a=b", "a/b", "a&b", "\xFF", "a\x01"}) {
        const std::string expected = "Invalid XML name \"" + std::string(bad) + "\"";
        TWritten t;
        // One writer takes all five refusals, so a rejected name must not change how the next call
        // behaves.
        EXPECT_EQ(ErrorOf([&] { t.w.AddAttribute(bad, "1"); }), expected);
        EXPECT_EQ(ErrorOf([&] { t.w.BeginTag(bad); }), expected);
        EXPECT_EQ(ErrorOf([&] { t.w.WriteTextTag(bad, "x"); }), expected);
        EXPECT_EQ(ErrorOf([&] { t.w.WriteSimpleTag(bad); }), expected);
        EXPECT_EQ(ErrorOf([&] { t.w.WriteEmptyTag(bad); }), expected);
    }
}

TEST(XmlWriter, PythonReadsControlCharactersBack) {
    TWritten t;
    t.w.AddAttribute("v", "a\tb\x01" "c\r\nd");
    t.w.BeginTag("root");
    t.w.WriteTextTag("t", "x\x01y\x1Fz");
    t.w.EndTag();
    pkgtest::TTempFile file(t.Bytes(), ".xml");
    const auto result = pkgtest::RunPython(
        "import sys, xml.dom.minidom\n"
        "d = xml.dom.minidom.parse(sys.argv[1])\n"
        "r = d.documentElement\n"
        "print(repr(r.getAttribute('v')), repr(r.getElementsByTagName('t')[0].firstChild.data))\n",
        file.Path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Python resolves the character references, so TAB and CR LF survive in the attribute. The
    // _x0001_ form is not part of XML itself and comes back as plain text.
    EXPECT_EQ(result.output, "'a\\tb_x0001_c\\r\\nd' 'x_x0001_y_x001F_z'\n");
}

TEST(XmlWriter, OutputReachesTheStreamWhenThePartIsComplete) {
    pkgtest::TBytesStream stream;
    TXgdWriteXML w;
    w.BeginDocument(stream);
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(kDecl.size()));
    w.BeginTag("a");
    w.WriteTextTag("b", "1");
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(kDecl.size()));  // held while <a> is open
    // Closing the outermost element sends the held bytes on without a call to Flush.
    w.EndTag();
    EXPECT_EQ(std::string(stream.Bytes()), kDecl + "<a>\r<b>1</b>\r</a>\r");
    // A large part goes out in pieces while it is written.
    w.BeginDocument(stream);
    w.BeginTag("a");
    for (int i = 0; i < 20000; ++i) w.WriteTextTag("v", "12345");
    // Each element takes 13 bytes, 260,000 in all, and more than 100,000 must have arrived while
    // <a> is still open.
    EXPECT_GT(stream.GetSize(), 100000);
    w.EndTag();
}

TEST(XmlWriter, StreamWriteErrorsPassThrough) {
    struct TFull : pkgtest::TBytesStream {
        int64_t Write(const void*, int64_t) override { return 0; }
    } full;
    TXgdWriteXML w;
    // BeginDocument writes the declaration at once, so a stream that takes no bytes fails here
    // already.
    EXPECT_EQ(ErrorOf([&] { w.BeginDocument(full); }), "Stream write error");
}

}  // namespace
}  // namespace qm
