#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "documents/xml/UXmlDeferred.h"
#include "documents/xml/UXmlDocument.h"
#include "documents/xml/UXmlStringTable.h"
#include "foundation/Exception.h"
#include "fuzz/xml/XmlParseFuzz.h"
#include "tests/foundation/TempDir.h"
#include "tests/foundation/Command.h"

namespace qm {
namespace {

using fuzz::DumpXml;
using fuzz::LoadXml;
using fuzz::TXmlLoadSettings;

// Every element deferred, those of a few dozen bytes (larger ones built with their lists
// deferred), and none but the document element's children.
const uint64_t kElementSizes[] = {0, 40, UINT64_MAX};

TXmlLoadSettings Deferring(bool keepWhiteSpace, uint64_t elementSize) {
    TXmlLoadSettings settings;
    settings.keepWhiteSpace = keepWhiteSpace;
    settings.deferFrom = 0;
    settings.elementSize = elementSize;
    return settings;
}

// A deferred load gives the whole load's tree, error and written form, and keeps them after
// an edit has built the whole tree.
void ExpectSameAsWhole(std::string_view bytes) {
    for (const bool keepWhiteSpace : {false, true}) {
        TXmlLoadSettings wholeSettings;
        wholeSettings.keepWhiteSpace = keepWhiteSpace;
        TXmlDocument whole;
        const std::string wholeError = LoadXml(whole, bytes, wholeSettings);
        const std::string wholeDump = DumpXml(whole, wholeError);
        const std::string written = whole.WriteToUtf8();
        for (const uint64_t elementSize : kElementSizes) {
            SCOPED_TRACE("white space kept " + std::to_string(keepWhiteSpace) + ", element size " +
                         std::to_string(elementSize));
            TXmlDocument deferred;
            const std::string error = LoadXml(deferred, bytes, Deferring(keepWhiteSpace, elementSize));
            EXPECT_EQ(error, wholeError);
            EXPECT_EQ(DumpXml(deferred, error), wholeDump);
            EXPECT_EQ(deferred.WriteToUtf8(), written);
            deferred.BuildWholeTree();
            EXPECT_EQ(deferred.Deferred(), nullptr);
            EXPECT_EQ(DumpXml(deferred, error), wholeDump);
            EXPECT_EQ(deferred.WriteToUtf8(), written);
        }
    }
}

TEST(XmlDeferred, LoadsAsTheWholeParseDoes) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"namespaces",
         "<?xml version=\"1.0\"?>\n<r:rows xmlns:r=\"urn:r\" xmlns=\"urn:d\">\n"
         " <r:row r:id=\"1\" xmlns:x=\"urn:x\"><x:a>1</x:a><b xmlns=\"urn:b\">2</b></r:row>\n"
         " <r:row r:id=\"2\"><x:a xmlns:x=\"urn:y\">3</x:a></r:row>\n</r:rows>\n"},
        {"entities and references",
         "<!DOCTYPE rows [<!ENTITY co \"Company\">]>\n<rows>\n <row n=\"&lt;&amp;&gt;&quot;&apos;\">"
         "&co; &#65;&#x42; &amp;amp;</row>\n <row>&#x1F600;&unknown;</row>\n</rows>"},
        {"CDATA and comments",
         "<rows><!-- first --><row><![CDATA[<not> a &tag;]]></row><row>a<![CDATA[]]>b<!--c-->d</row>"
         "<?pi data?><row><![CDATA[x]]]]><![CDATA[>y]]></row></rows>"},
        {"attributes",
         "<rows><row a='1' b=\"it's\" c = \"  spaced  \"\n d=\"&#10;\"/><row/><row a=\"\"></row></rows>"},
        {"nested records",
         "<rows>\n  <row id=\"1\">\n    <items>\n      <item q=\"2\"><name>x</name></item>\n"
         "      <item q=\"3\"><name>y</name><sub><deep>z</deep></sub></item>\n    </items>\n  </row>\n"
         "  text between\n  <row id=\"2\"><items/></row>\n</rows>\n<!-- after -->\n"},
        {"mixed content and white space",
         "<rows>  <row>  a  <b> b </b>  c  </row>\t<row>\r\n</row>\r\n<row xml:space=\"preserve\"> </row></rows>"},
        {"legacy encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rows><row>caf\xE9</row><row n=\"\xFC\"/></rows>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ExpectSameAsWhole(bytes);
    }
}

TEST(XmlDeferred, MalformedInputKeepsItsTreeAndError) {
    std::string tooDeep = "<rows><row>";
    for (int i = 0; i <= TXmlDocument::MaxDepth; ++i) tooDeep += "<a>";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"wrong end tag in a record", "<rows><row><a>1</b></row><row>2</row></rows>"},
        {"record cut off", "<rows><row a=\"1\"><b>2</b></row><row><b>3"},
        {"document element cut off", "<rows><row>1</row>"},
        {"unquoted attribute", "<rows><row a=1>x</row></rows>"},
        {"stray end tag", "<rows><row>1</row></x></rows>"},
        {"DTD without its end", "<rows><row>1</row></rows><!DOCTYPE x [<!ELEMENT x ANY>"},
        {"nesting too deep in a record", tooDeep},
        {"text after the document element", "<rows><row/></rows>tail<more/>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ExpectSameAsWhole(bytes);
    }
}

// Where a NUL byte ends the stream depends on how far the stream had been read, which only the
// whole parse knows: a document holding one is parsed whole, wherever the byte comes (in the
// first bytes read, in a later read, in a later read with a CR to convert, in UTF-16).
TEST(XmlDeferred, ADocumentHoldingANulByteIsParsedWhole) {
    const std::string pad(5000, ' ');
    const auto utf16 = [](const std::string& text) {
        std::string bytes = "\xff\xfe";
        for (const char c : text) bytes += {c, '\0'};
        return bytes;
    };
    // Each document with the byte c in a record's text.
    const std::vector<std::pair<const char*, std::function<std::string(char)>>> cases = {
        {"first read", [&](char c) { return "<rows><row>a" + std::string(1, c) + "b</row>" + pad + "<row>c</row></rows>"; }},
        {"later read", [&](char c) { return "<rows>" + pad + "<row>a" + std::string(1, c) + "b</row><row>c</row></rows>"; }},
        {"later read with a CR",
         [&](char c) { return "<rows>" + pad + "<row>a\r\n" + std::string(1, c) + "b</row><row>c</row></rows>"; }},
        {"UTF-16", [&](char c) { return utf16("<rows>" + pad + "<row>a" + std::string(1, c) + "b</row><row>c</row></rows>"); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TXmlDocument withNul;
        LoadXml(withNul, make('\0'), Deferring(false, 64 << 10));
        EXPECT_EQ(withNul.Deferred(), nullptr);
        TXmlDocument without;
        LoadXml(without, make('x'), Deferring(false, 64 << 10));
        EXPECT_NE(without.Deferred(), nullptr);
    }
}

// A document of count records of a few hundred bytes each.
std::string Records(int count) {
    std::string text = "<?xml version=\"1.0\"?>\n<rows>\n";
    for (int i = 0; i < count; ++i)
        text += "  <row id=\"" + std::to_string(i) + "\" name=\"n&amp;" + std::to_string(i) +
                "\"><a>text of the row, long enough to weigh</a><b><![CDATA[" + std::to_string(i * 7) +
                "]]></b><c x=\"1\"><d>" + std::to_string(i % 13) + "</d></c></row>\n";
    return text + "</rows>\n";
}

// A stream whose reads past a point raise: a stop of the work, or a read fault.
class TFailingStream : public TxnStringStream {
public:
    TFailingStream(std::string_view bytes, int64_t failAt, bool stop)
        : TxnStringStream(bytes), failAt_(failAt), stop_(stop) {}
    int64_t Read(void* buffer, int64_t count) override {
        if (Position() + count > failAt_) {
            ++failures;
            if (stop_) throw EAbort();
            throw Exception("read fault");
        }
        return TxnStringStream::Read(buffer, count);
    }
    int failures = 0;

private:
    int64_t failAt_;
    bool stop_;
};

TEST(XmlDeferred, AStoppedLoadStopsAndAReadFaultIsTheWholeLoadsFault) {
    const std::string text = Records(2000);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "read fault");
        TXmlDocument doc;
        const TXmlLoadSettings settings = Deferring(false, 64 << 10);
        TFailingStream stream(text, static_cast<int64_t>(text.size()) / 2, stop);
        const int64_t from = TXmlDocument::DeferFrom;
        TXmlDocument::DeferFrom = settings.deferFrom;
        try {
            doc.LoadFromStream(stream);
            ADD_FAILURE() << "no error";
        } catch (const EAbort&) {
            EXPECT_TRUE(stop);
        } catch (const Exception& e) {
            EXPECT_FALSE(stop);
            EXPECT_STREQ(e.what(), "read fault");
        }
        TXmlDocument::DeferFrom = from;
        // A stop is not read again as a whole; a fault is, and raises again there.
        EXPECT_EQ(stream.failures, stop ? 1 : 2);
    }
}

// A value longer than TxnStringTable::LongString that the load's own parse stores (in a record
// too large to be parsed again, or beside the records) stays in the kept text instead of being
// copied. The text moves as it grows and shrinks (line ends and UTF-16 decoded, the room left
// over given back): its values follow it, and a stopped load, a whole tree and an edit keep them.
TEST(XmlDeferred, LongValuesStayInTheKeptTextWhereverItMoves) {
    std::string big(TxnStringTable::LongString + 100, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    const std::vector<std::string> values = {big + "1", big + "2", big + "3", big + "4", big + "5"};
    std::string shortRows;
    for (int i = 0; i < 8000; ++i) shortRows += "<row>short</row>\r\n";
    const std::string utf8 = "<?xml version=\"1.0\"?>\r\n<!--" + values[0] + "-->\r\n<rows>" + values[1] +
                             "\r\n<row a=\"" + values[2] + "\"><b>" + values[3] + "</b><c><![CDATA[" + values[4] +
                             "]]></c><d>" + values[3] + "</d></row>\r\n" + shortRows +
                             "</rows>\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + utf8.substr(21)) utf16 += {c, '\0'};
    for (const std::string* bytes : {&utf8, const_cast<const std::string*>(&utf16)}) {
        SCOPED_TRACE(bytes == &utf8 ? "UTF-8" : "UTF-16");
        ExpectSameAsWhole(*bytes);
        TXmlDocument doc;
        LoadXml(doc, *bytes, Deferring(false, 40));
        ASSERT_NE(doc.Deferred(), nullptr);
        const std::string_view text = doc.DeferredTree()->Text();
        const auto inText = [&](const std::string& value) {
            const std::string_view stored = doc.StringTable().GetString(doc.StringTable().FindString(value));
            EXPECT_TRUE(stored == value);
            return stored.data() >= text.data() && stored.data() + stored.size() <= text.data() + text.size();
        };
        for (const std::string& value : values) EXPECT_TRUE(inText(value)) << value.substr(value.size() - 1);
        // An edit builds the whole tree; the text stays for the values in it.
        doc.FirstRootElement()->SetAttributeValueByName("n", "1");
        EXPECT_EQ(doc.Deferred(), nullptr);
        EXPECT_TRUE(doc.FirstRootElement()->FindNode("row")->GetAttributeValueByName("a") == values[2]);
        EXPECT_TRUE(inText(values[3]));

        // Stopped in the short records: the values read so far are the table's own.
        TFailingStream stream(*bytes, static_cast<int64_t>(bytes->size()) - 20, true);
        TXmlDocument stopped;
        const int64_t from = TXmlDocument::DeferFrom;
        TXmlDocument::DeferFrom = 0;
        EXPECT_THROW(stopped.LoadFromStream(stream), EAbort);
        TXmlDocument::DeferFrom = from;
        for (const std::string& value : values)
            EXPECT_TRUE(stopped.StringTable().GetString(stopped.StringTable().FindString(value)) == value);
    }
}

TEST(XmlDeferred, CostsLittleMoreThanItsText) {
    const std::string text = Records(20000);
    TXmlDocument whole;
    LoadXml(whole, text, {});
    TXmlDocument deferred;
    LoadXml(deferred, text, Deferring(false, 64 << 10));
    ASSERT_NE(deferred.Deferred(), nullptr);
    // Reading every record keeps only the newest ones.
    TXmlNode* rows = deferred.FirstRootElement();
    ASSERT_EQ(rows->SubNodeCount(), 20000);
    for (int32_t i = 0; i < rows->SubNodeCount(); ++i)
        ASSERT_EQ(rows->GetNodes(i)->GetAttributeValueByName("id"), std::to_string(i));
    // The text, a tenth more, and the newest records (a few pages each).
    EXPECT_LT(deferred.MemorySize(), text.size() * 11 / 10 + TxnDeferredTree::KeptElements * (16 << 10))
        << whole.MemorySize() << " " << text.size();
    EXPECT_GT(whole.MemorySize(), text.size() * 2);
}

TEST(XmlDeferred, NodesStayWhileFewOthersAreBuiltAndAnEditKeepsThemAll) {
    const std::string text = Records(1000);
    TXmlDocument doc;
    LoadXml(doc, text, Deferring(false, 64 << 10));
    TXmlNode* rows = doc.FirstRootElement();
    TXmlNode* first = rows->GetNodes(0);
    EXPECT_EQ(rows->NodeIndexOf(first), 0);
    // The same record asked again is the same node, also after fewer than KeptElements others.
    for (int32_t i = 1; i < static_cast<int32_t>(TxnDeferredTree::KeptElements); ++i) (void)rows->GetNodes(i);
    EXPECT_EQ(rows->GetNodes(0), first);
    EXPECT_EQ(first->GetAttributeValueByName("id"), "0");
    TXmlNode* recent = rows->GetNodes(900);
    // An edit builds the whole tree: the nodes kept until then stay, and every node lasts.
    recent->SetAttributeValueByName("id", "changed");
    EXPECT_EQ(doc.Deferred(), nullptr);
    EXPECT_EQ(rows->GetNodes(900), recent);
    TXmlNode* last = rows->GetNodes(999);
    for (int32_t i = 0; i < rows->SubNodeCount(); ++i) (void)rows->GetNodes(i)->GetValueUtf8();
    EXPECT_EQ(rows->GetNodes(999), last);
    rows->GetNodes(5)->NodeNew("added")->SetValueUtf8("v&1");
    const std::string written = doc.WriteToUtf8();
    EXPECT_NE(written.find("<row id=\"changed\" name=\"n&amp;900\">"), std::string::npos);
    EXPECT_NE(written.find("<added>v&amp;1</added></row>"), std::string::npos);
    // Collecting by name and searching keep the nodes they list: the tree is built first.
    TXmlDocument other;
    LoadXml(other, text, Deferring(false, 64 << 10));
    TxnNodeRefs found;
    TXmlNode::CollectChildrenByName(other.FirstRootElement(), "row", &found);
    EXPECT_EQ(other.Deferred(), nullptr);
    ASSERT_EQ(found.size(), 1000u);
    EXPECT_EQ(found[0]->GetAttributeValueByName("id"), "0");
    EXPECT_EQ(found[999]->GetAttributeValueByName("id"), "999");
}

// Records are parsed again together with the ones after them; any order of reading gives each
// record's own values, and a record stays the same node while fewer than KeptElements others
// have been parsed since, also when they come before it.
TEST(XmlDeferred, ReadsRecordsInAnyOrder) {
    const int count = 1000;
    const std::string text = Records(count);
    TXmlDocument doc;
    LoadXml(doc, text, Deferring(false, 64 << 10));
    TXmlNode* rows = doc.FirstRootElement();
    ASSERT_EQ(rows->SubNodeCount(), count);
    std::vector<int> order;
    for (int i = count - 1; i >= 0; i -= 3) order.push_back(i);
    for (int i = 0; i < count; i += 97) order.insert(order.end(), {i, count - 1 - i, i + 1});
    for (const int i : order) {
        SCOPED_TRACE(i);
        const TXmlNode* row = rows->GetNodes(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetAttributeValueByName("id"), std::to_string(i));
        EXPECT_EQ(row->FindNode("b")->GetValueUtf8(), std::to_string(i * 7));
        EXPECT_EQ(row->Parent(), rows);
    }
    TXmlNode* last = rows->GetNodes(count - 1);
    for (int i = count - 2; i > count - 1 - static_cast<int>(TxnDeferredTree::KeptElements); --i) (void)rows->GetNodes(i);
    EXPECT_EQ(rows->GetNodes(count - 1), last);
    EXPECT_EQ(rows->NodeIndexOf(last), count - 1);
}

// A list's names are kept with its places while the string table's Ids are small, and read
// from the text beyond: both give the names the whole parse gives.
TEST(XmlDeferred, NamesOfManyDifferentElements) {
    const int count = 70000;
    std::string text = "<r>";
    for (int i = 0; i < count; ++i) text += "<e" + std::to_string(i) + " a=\"" + std::to_string(i) + "\"/>";
    text += "</r>";
    TXmlDocument doc;
    LoadXml(doc, text, Deferring(false, 64 << 10));
    ASSERT_NE(doc.Deferred(), nullptr);
    const TXmlNode* root = doc.FirstRootElement();
    ASSERT_EQ(root->SubNodeCount(), count);
    for (const int i : {0, 1, 30000, 65533, 65534, 65535, 65536, 69999}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root->SubNodeName(i), "e" + std::to_string(i));
        EXPECT_EQ(root->GetNodes(i)->GetNameUtf8(), "e" + std::to_string(i));
    }
}

// Runs Debian's python3 on a script with arguments; answers its output, "" when it failed.
std::string RunPython(const std::string& script, const std::string& arguments) {
    const test::TCommandResult run = test::RunCommand("/usr/bin/python3 " + script + " " + arguments + " 2>&1");
    return run.ExitCode == 0 ? run.Output : "failed: " + run.Output;
}

// Python's own XML writers make the document; Python reads back what we write of it.
TEST(XmlDeferred, ReadsAndWritesForPythonsXmlLibrary) {
    TTempDir dir;
    const std::string script = dir.Path("xml_tool.py");
    std::ofstream(script) << R"(import sys
import xml.dom.minidom as minidom
import xml.etree.ElementTree as ET
if sys.argv[1] == "write":
    doc = minidom.getDOMImplementation().createDocument("urn:rows", "q:rows", None)
    root = doc.documentElement
    root.setAttribute("xmlns:q", "urn:rows")
    for i in range(300):
        row = doc.createElement("q:row")
        row.setAttribute("id", str(i))
        row.setAttribute("note", 'a "quoted" <&> \u00e9 %d' % i)
        name = doc.createElement("name")
        name.appendChild(doc.createTextNode("caf\u00e9 & <bar> %d" % i))
        row.appendChild(name)
        data = doc.createElement("data")
        data.appendChild(doc.createCDATASection("<raw> & %d" % i))
        row.appendChild(data)
        root.appendChild(row)
    with open(sys.argv[2], "wb") as f:
        f.write(doc.toprettyxml(indent="  ", encoding="UTF-8"))
else:
    root = ET.parse(sys.argv[2]).getroot()
    rows = root.findall("{urn:rows}row")
    last = rows[-1]
    print(len(rows), last.get("id"), last.get("note"), last.find("name").text, last.find("data").text)
)";
    const std::string source = dir.Path("python.xml");
    ASSERT_EQ(RunPython(script, "write " + source), "");
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSameAsWhole(bytes);

    TXmlDocument doc;
    LoadXml(doc, bytes, Deferring(false, 64 << 10));
    ASSERT_NE(doc.Deferred(), nullptr);
    TXmlNode* rows = doc.FirstRootElement();
    TXmlNode* last = rows->GetNodes(rows->SubNodeCount() - 1);
    EXPECT_EQ(last->GetAttributeValueByName("note"), "a \"quoted\" <&> \xC3\xA9 299");
    EXPECT_EQ(last->NodeByName("name")->GetValueUtf8(), "caf\xC3\xA9 & <bar> 299");
    EXPECT_EQ(last->NodeByName("data")->GetValueUtf8(), "<raw> & 299");
    const std::string unchanged = dir.Path("unchanged.xml");
    doc.SaveToFile(unchanged);
    EXPECT_EQ(RunPython(script, "read " + unchanged),
              "300 299 a \"quoted\" <&> \xC3\xA9 299 caf\xC3\xA9 & <bar> 299 <raw> & 299\n");
    // Writing built every record again: the node is asked for again.
    last = rows->GetNodes(rows->SubNodeCount() - 1);
    last->SetAttributeValueByName("id", "last & first");
    const std::string edited = dir.Path("edited.xml");
    doc.SaveToFile(edited);
    EXPECT_EQ(RunPython(script, "read " + edited),
              "300 last & first a \"quoted\" <&> \xC3\xA9 299 caf\xC3\xA9 & <bar> 299 <raw> & 299\n");
}

}  // namespace
}  // namespace qm
