/*
 * Checks what a document writes, to strings, streams and files, and that the result reads back to
 * the same tree. Most tests load a text, change layout, encoding or code page on the document,
 * write it and compare the exact bytes; several then load the output into a second document. The
 * settings live on the document and affect the writes that follow, so they have to be set before
 * the write they are meant for. Saving to a file is also tried under a forced write failure, and
 * loading from a URL against a local HTTP server.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"
#include "tests/documents/xml/XmlTestUtil.h"
#include "tests/platform/http/LoopbackHttpServer.h"

namespace qm {
namespace {

using xmltest::TLoggedDocument;

// Reads in binary mode so that encoding marks, zero bytes and line ends arrive unchanged. A file
// that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of its own for one test, removed with everything in it when the test ends, also when a
// failed assertion returns early.
struct TTempFolder {
    std::filesystem::path path;
    TTempFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm_xml_writer_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TTempFolder() { std::filesystem::remove_all(path); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
        return names;
    }
};

// Parsed and written back in the compact layout, each text comes out as it went in.
TEST(XmlWriter, CompactRoundTrips) {
    // The writer must not normalise: single and double quotes stay as they were, &e; is left
    // unexpanded although the DOCTYPE defines it, and a text without an XML declaration does not
    // gain one.
    const char* const texts[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?><r/>)",
        R"(<r a="1" b='two' c="x &amp; &quot;y&quot;"><e>text</e><f/></r>)",
        R"(<!--top--><r><!-- inner --><a>1</a></r><!--end-->)",
        R"(<r><![CDATA[<b>&lt;</b>]]></r>)",
        R"(<?xml version="1.0"?><?pi some data?><?xml-stylesheet type="text/xsl" href="s.xsl"?><r/>)",
        R"(<!DOCTYPE r [ <!ELEMENT r (#PCDATA)><!ENTITY e "v"><!ENTITY f 'w'>]><r>&e;</r>)",
        R"(<!DOCTYPE r SYSTEM "r.dtd" ><r/>)",
        R"(<!DOCTYPE r PUBLIC "-//X//Y" "r.dtd" ><r/>)",
        R"(<r>Tom &amp; Jerry<x/>after</r>)",
        "<r>\xC3\xA9\xE2\x82\xAC</r>",
    };
    for (const char* text : texts) {
        TLoggedDocument d;
        d.Load(text);
        EXPECT_EQ(d.doc.WriteToUtf8(), text);
    }
}

// In this layout an element that holds just text stays on one line, while children, and text mixed
// with them, each get their own line with one tab per level. The comment before the root is not
// followed by a line break.
TEST(XmlWriter, ReadableLayoutWithEitherLineEnd) {
    const std::string text =
        R"(<?xml version="1.0"?><!--c--><r id="7"><a>1</a><b><c/><d>x</d></b><e/>tail<?pi p?></r>)";
    const std::string lf =
        "<?xml version=\"1.0\"?>\n"
        "<!--c--><r id=\"7\">\n"
        "\t<a>1</a>\n"
        "\t<b>\n"
        "\t\t<c/>\n"
        "\t\t<d>x</d>\n"
        "\t</b>\n"
        "\t<e/>\n"
        "\ttail\n"
        "\t<?pi p?>\n"
        "</r>\n";
    for (uint8_t style : {0, 1}) {
        TLoggedDocument d;
        d.Load(text);
        d.doc.OutputLayout = 1;
        d.doc.LineEndStyle = style;
        // For style 1 a carriage return goes in front of each line feed. The insertion moves the
        // line feed to at + 1, so the search goes on from at + 2; from at + 1 it would find the
        // same one again and never end.
        std::string expected = lf;
        if (style == 1)
            for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
                expected.insert(at, "\r");
        // The cast makes the style print as a number, because uint8_t would be streamed as a
        // character.
        EXPECT_EQ(d.doc.WriteToUtf8(), expected) << int(style);
        // The readable text reads back to the same compact text.
        TLoggedDocument again;
        again.Load(expected);
        d.doc.OutputLayout = 0;
        EXPECT_EQ(again.doc.WriteToUtf8(), d.doc.WriteToUtf8());
    }
}

TEST(XmlWriter, NewDocumentAndSettings) {
    TXmlDocument doc;
    doc.OutputLayout = 1;
    doc.New();
    // New() puts the layout back to compact, so a layout chosen before the call is lost and must
    // be set afterwards.
    EXPECT_EQ(doc.OutputLayout, 0);
    doc.FirstRootElement()->SetNameUtf8("r");
    EXPECT_EQ(doc.WriteToUtf8(), R"(<?xml version="1.0" encoding="UTF-8"?><r/>)");
    EXPECT_EQ(doc.WriteToText(), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
    doc.ShortCloseText = " />";
    EXPECT_EQ(doc.WriteToUtf8(), R"(<?xml version="1.0" encoding="UTF-8"?><r />)");
    // The override wins over ShortCloseText, which is still set: the empty element is now written
    // as a start tag and an end tag.
    doc.ClosingStyleOverride = 1;
    EXPECT_EQ(doc.WriteToUtf8(), R"(<?xml version="1.0" encoding="UTF-8"?><r></r>)");
    // A value holding a quote is stored escaped and written so.
    doc.FirstRootElement()->SetValueUtf8("say \"hi\"\r\nbye");
    // The accessor gives back the carriage return and line feed as they were set, whereas the
    // written text has a single line feed for them.
    EXPECT_EQ(doc.FirstRootElement()->GetValueUtf8(), "say \"hi\"\r\nbye");
    EXPECT_EQ(doc.WriteToUtf8(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>say &quot;hi&quot;\nbye</r>");
    EXPECT_EQ(doc.WriteToTextByConverter(), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>say &quot;hi&quot;\nbye</r>");
    // Progress is reported from 0 to the size written.
    std::vector<int64_t> positions;
    doc.OnStreamProgress = [&](TXmlDocument&, int64_t p) { positions.push_back(p); };
    const std::string written = doc.WriteToUtf8();
    // Three reports mean at least one between the start and the end; the last equals the number of
    // bytes written.
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), static_cast<int64_t>(written.size()));
}

// "é€" in each encoding the writer knows: the mark, the bytes, and the same tree read back.
TEST(XmlWriter, EachEncodingWritesItsMarkAndBytes) {
    struct TCase {
        TXmlStreamEncoding encoding;
        int32_t codePage;
        const char* declared;
        std::string head;      // the first bytes of the file
        std::string eAndEuro;  // é€ as written
    };
    // Strings with zero bytes are built with an explicit length, since construction from a bare
    // literal would stop at the first zero. For UTF-16 the 6 bytes are the two-byte mark plus "<"
    // and "?" at two bytes each. UTF-8 and the legacy page are written without a mark.
    const TCase cases[] = {
        {TXmlStreamEncoding::Utf8, 65001, "UTF-8", "<?xml", "\xC3\xA9\xE2\x82\xAC"},
        {TXmlStreamEncoding::Utf16, 1200, "UTF-16", std::string("\xFF\xFE<\0?\0", 6), std::string("\xE9\0\xAC\x20", 4)},
        {TXmlStreamEncoding::UnicodeFFFE, 1201, "unicodeFFFE", std::string("\xFE\xFF\0<\0?", 6),
         std::string("\0\xE9\x20\xAC", 4)},
        {TXmlStreamEncoding::Ansi, 1252, "windows-1252", "<?xml", "\xE9\x80"},
    };
    for (const TCase& c : cases) {
        TLoggedDocument d;
        d.Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xC3\xA9\">\xC3\xA9\xE2\x82\xAC</r>");
        // The declaration is the first root node, and setting Encoding does not rely on it, so it
        // is changed by hand to agree. This matters most for windows-1252, whose bytes carry no
        // mark: the declaration is what names the page when the output is loaded again.
        d.doc.RootNodes().GetItems(0)->GetAttributeByName("encoding")->SetValueUtf8(c.declared);
        d.doc.Encoding = c.encoding;
        d.doc.CodePage = c.codePage;
        TxnFastMemStream out;
        d.doc.SaveToStream(out);
        const std::string bytes = out.DataString();
        EXPECT_EQ(bytes.substr(0, c.head.size()), c.head) << c.declared;
        EXPECT_NE(bytes.find(c.eAndEuro), std::string::npos) << c.declared;
        TLoggedDocument back;
        back.Load(bytes);
        EXPECT_EQ(back.doc.Encoding, c.encoding) << c.declared;
        EXPECT_EQ(back.doc.FirstRootElement()->GetValueUtf8(), "\xC3\xA9\xE2\x82\xAC") << c.declared;
        EXPECT_EQ(back.doc.FirstRootElement()->GetAttributeValueByName("a"), "\xC3\xA9") << c.declared;
        EXPECT_EQ(back.doc.WriteToUtf8(), d.doc.WriteToUtf8()) << c.declared;
        EXPECT_FALSE(d.Logged("default char")) << c.declared;
    }
}

TEST(XmlWriter, LegacyPageSubstitutesWhatItLacksAndUnknownEncodingsRaise) {
    TLoggedDocument d;
    // CE A9 is the Greek capital omega, which code page 1252 lacks, so it becomes "?" and is
    // logged. The é exists there and is written as the single byte E9.
    d.Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>a\xCE\xA9z \xC3\xA9</r>");
    d.doc.Encoding = TXmlStreamEncoding::Ansi;
    d.doc.CodePage = 1252;
    TxnFastMemStream out;
    d.doc.SaveToStream(out);
    EXPECT_NE(out.DataString().find("<r>a?z \xE9</r>"), std::string::npos);
    EXPECT_TRUE(d.Logged("default char used for codepage substitution"));

    d.doc.Encoding = TXmlStreamEncoding::Utf32;
    TxnFastMemStream none;
    try {
        d.doc.SaveToStream(none);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "unsupported encoding (utf-32)");
    }
    // The encoding is refused before anything is written, so the stream stays empty.
    EXPECT_EQ(none.Size(), 0);
}

TEST(XmlWriter, SaveToFileReplacesWholeOrNotAtAll) {
    TTempFolder folder;
    const std::string path = (folder.path / "doc.xml").string();
    TLoggedDocument d;
    d.Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><e>1</e></r>");
    d.doc.SaveToFile(path);
    EXPECT_EQ(FileBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><e>1</e></r>");
    EXPECT_FALSE(d.Logged("although its declaration"));

    // A big document whose write fails half-way (the file size limit stands for a full disk):
    // the old file stays as it was and no temporary file is left.
    std::string big = "<r>";
    // Each element takes 7 characters plus its digits, about 229,000 bytes in total, far above the
    // 4096-byte limit set below, so the write is sure to break off.
    for (int i = 0; i < 20000; ++i) big += "<e>" + std::to_string(i) + "</e>";
    big += "</r>";
    // The size limit and the ignored signal apply to a whole process, so the failing save runs in
    // a child and the test process keeps its own settings.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit in each expected case, which runs no destructors; otherwise
    // its copy of the folder object would delete the folder the parent still checks. Exit code 7
    // stands for the expected EInOutError, 0 for a save that went through.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored because its default action would kill the child; with it ignored, the
        // write past the limit returns an error that the save can report.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TXmlDocument doc;
        TxnStringStream in(big);
        doc.LoadFromStream(in);
        try {
            doc.SaveToFile(path);
        } catch (const EInOutError&) {
            ::_exit(7);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code has a meaning just when the child ended normally and was not killed by a
    // signal, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(FileBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><e>1</e></r>");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"doc.xml"});

    // Saving in another encoding than the declared one is warned about.
    d.doc.Encoding = TXmlStreamEncoding::Utf16;
    d.doc.SaveToFile(path);
    EXPECT_TRUE(d.Logged("although its declaration names encoding \"UTF-8\""));
    // Encoding decides the bytes even against the declaration: the file starts with the UTF-16
    // mark FF FE and a two-byte "<". The mismatch brings a warning, not a refusal.
    EXPECT_EQ(FileBytes(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));

    // A missing parent folder is not created; the save raises.
    EXPECT_THROW(d.doc.SaveToFile((folder.path / "missing" / "x.xml").string()), EInOutError);
}

TEST(XmlWriter, LoadFromUrl) {
    test::TLoopbackHttpServer server([](const test::TLoopbackRequest& r) {
        if (r.Target == "/doc.xml") return test::TLoopbackHttpServer::Response("200 OK", "<r><e>1</e></r>");
        return test::TLoopbackHttpServer::Response("404 Not Found", "none");
    });
    TLoggedDocument d;
    // Returns the number of bytes loaded: 3 for the start tag, 8 for the inner element and 4 for
    // the end tag make 15. A failed load returns 0.
    EXPECT_EQ(d.doc.LoadFromUrl(server.Url("/doc.xml")), 15);
    EXPECT_EQ(d.doc.FirstRootElement()->FindNode("e")->GetValueUtf8(), "1");
    EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "xmldocument");

    // An HTTP error status and a scheme other than HTTP are handled alike: a logged message and a
    // result of 0, with no exception.
    for (const std::string& url : {server.Url("/missing.xml"), std::string("ftp://127.0.0.1/x.xml")}) {
        // Cleared so that each URL is judged by the messages of its own load.
        d.messages.clear();
        EXPECT_EQ(d.doc.LoadFromUrl(url), 0);
        EXPECT_TRUE(d.Logged("Cannot open URL " + url)) << url;
        EXPECT_EQ(d.doc.FirstRootElement()->FindNode("e")->GetValueUtf8(), "1");  // unchanged
    }
}

}  // namespace
}  // namespace qm
