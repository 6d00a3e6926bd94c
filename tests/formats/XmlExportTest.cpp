/*
 * Runs the XML export on small tables and compares the files it writes with expected text, down to
 * line ends, escapes and encoding bytes. A test builds a table structure and an options object,
 * hands both to TExportRun with the rows as text, and gets the file's contents back as a string.
 * Where odd values or names are tried, TXmlCheck judges the result too, and the last test holds
 * that check to known good and bad documents. Name rules and the saving, loading and copying of
 * options are tested directly, without an export.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExportTestUtil.h"
#include "formats/UXmlExportOptions.h"
#include "foundation/UCharsetUtil.h"

using namespace qm;

namespace {

// An empty item skips SetItemName, because that call would turn an empty name into the root name
// "S". The export then names the records after the table, so table T gives <T> records.
std::unique_ptr<TXmlExportOptions> Options(const std::string& item, const std::string& nodeType) {
    auto options = std::make_unique<TXmlExportOptions>();
    options->NodeType = nodeType;
    if (!item.empty()) options->SetItemName(item);
    return options;
}

std::unique_ptr<TTableStruct> Employees() {
    return SourceTable("EMPLOYEES", {{"ID", ftInteger}, {"NAME", ftString}});
}

// The lines between the root's start and end tags.
std::string Body(const std::string& xml) {
    // The search starts behind the declaration's "?>" and finds the ">" that ends the root's start
    // tag; the 3 skips that sign and its CR LF. The end is the last "</", so a root without rows
    // gives an empty body. The text must have both a declaration and a separate end tag for the
    // root.
    const std::size_t start = xml.find('>', xml.find("?>") + 2) + 3;
    return xml.substr(start, xml.rfind("</") - start);
}

}  // namespace

TEST(XmlExport, ChildElementsAndAttributesOfTheEmployeesExample) {
    TTempDir dir;
    auto source = Employees();
    // One run object serves both exports, so the second writes to the same file name and the child
    // form moves to the .bak file.
    const TExportRun run(dir.Path("employees.xml"));
    EXPECT_EQ(run.Run(Options("EMPLOYEES", "Child Element"), *source, {{"1", "A&B"}}),
              ExportGolden("employees_child.xml"));
    EXPECT_EQ(run.Run(Options("EMPLOYEES", "Attribute"), *source, {{"1", "A&B"}}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<EMPLOYEES>\r\n"
              "  <EMPLOYEE ID=\"1\" NAME=\"A&amp;B\" />\r\n</EMPLOYEES>");
    // The run before was kept.
    EXPECT_EQ(TTempDir::Read(run.FileName + ".bak"), ExportGolden("employees_child.xml"));
}

// The ending decides whether a name is plural. A plural stays as the root and is cut for the
// record, as EMPLOYEES gives EMPLOYEE; a singular stays as the record and is extended for the
// root, as COUNTRY gives COUNTRIES. Only letters count, so Address is taken for a plural and gives
// Addres. An added S follows the case of the name, but a record cut from an IES name comes out in
// lower case: COMPANIES gives company.
TEST(XmlExport, NamesDerivedFromTheItemName) {
    const struct {
        const char* item;
        const char* root;
        const char* record;
    } cases[] = {
        {"COMPANIES", "COMPANIES", "company"},
        {"Categories", "Categories", "category"},
        {"EMPLOYEES", "EMPLOYEES", "EMPLOYEE"},
        {"Address", "Address", "Addres"},
        {"COUNTRY", "COUNTRIES", "COUNTRY"},
        {"Dept", "Depts", "Dept"},
        {"DEPT", "DEPTS", "DEPT"},
        {"", "S", ""},
    };
    for (const auto& c : cases) {
        TXmlExportOptions options;
        options.SetItemName(c.item);
        EXPECT_EQ(options.RootName, c.root) << c.item;
        EXPECT_EQ(options.RecordName, c.record) << c.item;
    }
}

TEST(XmlExport, ValuesAreEscapedOrWrappedAndStayWellFormed) {
    TTempDir dir;
    // The field type picks the form: ftString is escaped, while a non-empty memo, CLOB or BLOB
    // value goes into CDATA. For "x]]>y" the first section ends after "x]]" and a second begins
    // with ">y", so neither holds the closing mark and a reader that joins them gets the value
    // back. Some literals are split because a "b" right after \x01 would be read as another hex
    // digit.
    const struct {
        const char* value;
        TFieldType type;
        const char* element;  // child form
    } cases[] = {
        {"<b>", ftString, "<V>&lt;b&gt;</V>"},
        {"&lt;", ftString, "<V>&amp;lt;</V>"},
        {"it's \"x\"", ftString, "<V>it&apos;s &quot;x&quot;</V>"},
        {"", ftString, "<V></V>"},
        {"", ftMemo, "<V></V>"},
        {"a<b", ftMemo, "<V>\r\n<![CDATA[\r\na<b\r\n]]>\r\n    </V>"},
        // "]]>" would end the section: it is split over two.
        {"x]]>y", ftOraClob, "<V>\r\n<![CDATA[\r\nx]]]]><![CDATA[>y\r\n]]>\r\n    </V>"},
        {"]]>]]>", ftBlob, "<V>\r\n<![CDATA[\r\n]]]]><![CDATA[>]]]]><![CDATA[>\r\n]]>\r\n    </V>"},
        // Characters XML cannot hold, and bytes that are not UTF-8.
        {"a\x01"
         "b\x1F",
         ftString,
         "<V>a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD</V>"},
        {"\xEF\xBF\xBF|\xFF|\xC3\xA9", ftString, "<V>\xEF\xBF\xBD|\xEF\xBF\xBD|\xC3\xA9</V>"},
        // A CR as a reference, which XML readers keep where they would drop a CR of CR LF.
        {"tab\tline\r\n", ftString, "<V>tab\tline&#13;\n</V>"},
    };
    for (const auto& c : cases) {
        auto source = SourceTable("T", {{"V", c.type}});
        const std::string xml = TExportRun(dir.Path("t.xml")).Run(Options("", ""), *source, {{c.value}});
        EXPECT_EQ(Body(xml), "  <T>\r\n    " + std::string(c.element) + "\r\n  </T>\r\n") << c.value;
        // The exact text above shows the form; this shows that the whole file, root and
        // declaration included, still parses.
        EXPECT_EQ(TXmlCheck::Problem(xml), "") << c.value;
    }
}

TEST(XmlExport, NamesXmlCannotTakeAreRepaired) {
    const std::pair<const char*, const char*> cases[] = {
        {"NAME", "NAME"},       {"ORDER DATE", "ORDER_DATE"},
        {"1ST", "_1ST"},        {"-x", "_-x"},
        {"a:b", "a_b"},         {"", "_"},
        {"<x>", "_x_"},         {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"x\xFFy", "x_y"},      {"a&b\"c", "a_b_c"},
        {"_ok.1-2", "_ok.1-2"},
    };
    // A character no name may hold becomes "_", so "<x>" gives "_x_". One that is only barred from
    // the first place is kept behind an added "_", so "1ST" gives "_1ST". An empty name becomes
    // "_" alone.
    for (const auto& [name, repaired] : cases) EXPECT_EQ(TXmlWriter::XmlName(name), repaired) << name;

    // In both forms, with names that clash once repaired, the file stays well-formed.
    TTempDir dir;
    // "A B" is repaired to A_B, which the second column already has, so that one becomes A_B_2;
    // "2" becomes _2. Without the suffix the attribute form would repeat an attribute, which XML
    // forbids.
    auto source = SourceTable("my table", {{"A B", ftString}, {"A_B", ftString}, {"2", ftString}});
    for (const char* form : {"Child Element", "Attribute"}) {
        const std::string xml =
            TExportRun(dir.Path("t.xml")).Run(Options("", form), *source, {{"1", "2", "3"}, {"", "", ""}});
        EXPECT_EQ(TXmlCheck::Problem(xml), "") << form << "\n" << xml;
    }
    const std::string xml =
        TExportRun(dir.Path("t.xml")).Run(Options("", "Attribute"), *source, {{"1", "2", "3"}});
    EXPECT_EQ(Body(xml), "  <my_table A_B=\"1\" A_B_2=\"2\" _2=\"3\" />\r\n");
}

TEST(XmlExport, DefaultNamesAndForms) {
    TTempDir dir;
    // Neither the options nor the table gives a name here, so the fixed names DataSet and Record
    // appear.
    auto anonymous = SourceTable("", {{"ID", ftInteger}});
    const TExportRun run(dir.Path("t.xml"));
    EXPECT_EQ(run.Run(Options("", ""), *anonymous, {{"7"}}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n  <Record>\r\n    <ID>7</ID>\r\n"
              "  </Record>\r\n</DataSet>");
    // No rows: the root alone.
    EXPECT_EQ(Body(run.Run(Options("", ""), *anonymous, {})), "");
    // Without column types nothing goes into CDATA.
    auto untyped = SourceTable("T", {{"V", ftMemo}});
    untyped->FieldTypes.clear();
    EXPECT_EQ(Body(run.Run(Options("", ""), *untyped, {{"a<b"}})),
              "  <T>\r\n    <V>a&lt;b</V>\r\n  </T>\r\n");
}

TEST(XmlExport, DeclaredEncodingIsTheOneWritten) {
    TTempDir dir;
    auto source = SourceTable("T", {{"V", ftString}});
    using UCharsetUtil::TTextEncoding;
    const struct {
        const char* encoding;
        const char* declared;
        const char* bom;
        TTextEncoding bytes;
    } cases[] = {
        {"UTF-8", "UTF-8", "", TTextEncoding::Utf8},
        {"UTF-8 + BOM", "UTF-8", "\xEF\xBB\xBF", TTextEncoding::Utf8},
        {"ANSI", "WINDOWS-1252", "", TTextEncoding::Ansi},
        {"Unicode", "UTF-16", "\xFF\xFE", TTextEncoding::Utf16LE},
        {"Unicode Big Endian", "UTF-16", "\xFE\xFF", TTextEncoding::Utf16BE},
    };
    // Both characters exist in Windows-1252 as well as in Unicode, so every encoding in the table
    // can carry the value without loss.
    const std::string value = "caf\xC3\xA9 \xE2\x82\xAC";  // café €
    for (const auto& c : cases) {
        const std::string bytes =
            TExportRun(dir.Path("t.xml"), c.encoding).Run(Options("", ""), *source, {{value}});
        const std::string bom(c.bom);
        // Fatal, because the next line cuts off this many bytes before decoding; a wrong mark
        // would shift or garble the text.
        ASSERT_EQ(bytes.substr(0, bom.size()), bom) << c.encoding;
        const std::string text = UCharsetUtil::Decode(bytes.substr(bom.size()), c.bytes);
        // The declaration is 33 characters long without the encoding's name: 30 up to the opening
        // quote and 3 for the closing quote and "?>".
        EXPECT_EQ(text.substr(0, 33 + std::string(c.declared).size()),
                  "<?xml version=\"1.0\" encoding=\"" + std::string(c.declared) + "\"?>")
            << c.encoding;
        EXPECT_NE(text.find("<V>" + value + "</V>"), std::string::npos) << c.encoding;
    }
}

TEST(XmlExport, OptionsKeepTheirKeysAndConfigureTheWriter) {
    TTempDir dir;
    const std::string session = dir.Path("s.uld");
    TXmlExportOptions saved;
    saved.RootName = "R";
    saved.RecordName = "E";
    saved.NodeType = "Attribute";
    saved.SaveToFile(session, "Unload");
    // NodeType is stored under the key FieldNodeType, so the key differs from the field's name.
    EXPECT_EQ(TTempDir::Read(session),
              "[Unload]\r\nRootName=R\r\nRecordName=E\r\nFieldNodeType=Attribute\r\n");

    TXmlExportOptions loaded;
    loaded.LoadFromFile(session, "Unload");
    EXPECT_TRUE(loaded.SameAs(saved));
    loaded.NodeType = "Child Element";
    EXPECT_FALSE(loaded.SameAs(saved));
    loaded.CopyFrom(saved);
    EXPECT_TRUE(loaded.SameAs(saved));

    TXmlExportOptions missing;
    // A session file that does not exist is no error: the three names just load as empty.
    missing.LoadFromFile(dir.Path("none.uld"), "Unload");
    EXPECT_EQ(missing.RootName + missing.RecordName + missing.NodeType, "");

    EXPECT_EQ(saved.GetFileExtension(), "xml");
    EXPECT_TRUE(saved.NeedsAllSourceColumns());
    // The writer has to exist before the options can be copied into it.
    saved.CreateWriter();
    saved.ConfigureWriter();
    // Joining the three fields checks them in one go: "R", "E" and "Attribute".
    EXPECT_EQ(saved.XmlWriter()->RootName + saved.XmlWriter()->RecordName + saved.XmlWriter()->NodeType,
              "REAttribute");
}

TEST(XmlExport, TheWellFormednessCheckOfTheseTestsRefusesMalformedXml) {
    // Problem returns an empty string for a well-formed text, which the other tests rely on.
    // "<a:b/>" is refused for its undeclared prefix, in line with XmlName turning "a:b" into
    // "a_b".
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\"?>\r\n<a x=\"1\" y=\"&amp;\"><b/>t&#233;<![CDATA[<]]></a>", true},
        {"<a>]]></a>", false},
        {"<a b=\"1\" b=\"2\"/>", false},
        {"<a>&nbsp;</a>", false},
        {"<1a/>", false},
        {"<a:b/>", false},
        {"<a><b></a></b>", false},
        {"<a/><b/>", false},
        {"<a>\x01</a>", false},
        {"<a>x", false},
        {"<a b=\"<\"/>", false},
        {"<a b=\"1\"c=\"2\"/>", false},
    };
    for (const auto& [xml, wellFormed] : cases) EXPECT_EQ(TXmlCheck::Problem(xml).empty(), wellFormed) << xml;
}
