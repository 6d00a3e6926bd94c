/*
 * These tests fill the object tree of an extended-properties part, save it to memory and compare
 * the text byte for byte, then parse text back into a fresh tree. A document owns its Properties
 * object; the tests set plain fields, vectors and variants on it and save through one helper.
 * Reading goes through a second helper that gathers the names the reader reports as unknown.
 * Python serves as an independent XML parser, and also extracts a part from a fixture workbook.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/xlsx/package/xgdParseDocPropsApp.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"

namespace qm {
namespace {

using namespace xgdParseDocPropsApp;

// Lines end with a bare carriage return, while each root attribute is followed by a space, a
// carriage return and a line feed. The expected texts depend on exactly these bytes.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
const std::string kOpen = "<Properties xmlns=\"E\" \r\nxmlns:vt=\"V\" \r\n>\r";

// Returns a copy, because the stream holding the bytes ends with this function.
std::string Saved(TXGDDocDocPropsApp& doc) {
    pkgtest::TBytesStream out;
    doc.SaveToStream(out);
    return std::string(out.Bytes());
}

// The reference p is initialised from doc, so doc must stay declared before it. A copy of this
// struct would still refer to the first one's properties.
struct TApp {
    TXGDDocDocPropsApp doc;
    TCT_Properties& p = doc.GetProperties();
    TApp() {
        doc.Root.RootAttributes.AddNameValue("xmlns", "E");
        doc.Root.RootAttributes.AddNameValue("xmlns:vt", "V");
    }
};

TEST(DocPropsApp, WritesWhatIsSet) {
    TApp a;
    a.p.Application = "X";
    a.p.AppVersion = "1.0";
    EXPECT_EQ(Saved(a.doc), kDecl + kOpen + "<Application>X</Application>\r<AppVersion>1.0</AppVersion>\r</Properties>\r");

    TApp b;
    // The fields are set out of order on purpose: Pages still comes out before ScaleCrop.
    // SharedDoc set to false is left out like a field never touched, and a true flag is written as
    // 1.
    b.p.ScaleCrop = true;
    b.p.Pages = 3;
    b.p.SharedDoc = false;
    b.p.DigSig.Blob = 7;
    EXPECT_EQ(Saved(b.doc), kDecl + kOpen +
                                "<Pages>3</Pages>\r<ScaleCrop>1</ScaleCrop>\r"
                                "<DigSig>\r<vt:blob>7</vt:blob>\r</DigSig>\r</Properties>\r");
}

TEST(DocPropsApp, HeadingPairsAndTitlesOfParts) {
    TApp a;
    a.p.Application = "Quillmoor";
    TCT_Vector& pairs = a.p.HeadingPairs.Vector;
    pairs.baseType = stvbtVariant;
    // The test sets baseType and size by hand, next to the entries it adds; size has to match the
    // number of entries for the text to be consistent.
    pairs.size = 2;
    TCT_VariantXgdList& variants = pairs.CreateVariants();
    variants.Add()->Lpstr = "Worksheets";
    variants.Add()->I4 = 3;
    TCT_Vector& titles = a.p.TitlesOfParts.Vector;
    titles.baseType = stvbtLpstr;
    titles.size = 3;
    // Names go in unescaped, and the writer turns A&B into A&amp;B.
    for (const char* name : {"Sheet1", "A&B", "C"}) titles.Lpstr.Add(name);
    const std::string expected = kDecl + kOpen +
                                 "<HeadingPairs>\r<vt:vector baseType=\"variant\" size=\"2\" >\r"
                                 "<vt:variant>\r<vt:lpstr>Worksheets</vt:lpstr>\r</vt:variant>\r"
                                 "<vt:variant>\r<vt:i4>3</vt:i4>\r</vt:variant>\r"
                                 "</vt:vector>\r</HeadingPairs>\r"
                                 "<TitlesOfParts>\r<vt:vector baseType=\"lpstr\" size=\"3\" >\r"
                                 "<vt:lpstr>Sheet1</vt:lpstr>\r<vt:lpstr>A&amp;B</vt:lpstr>\r<vt:lpstr>C</vt:lpstr>\r"
                                 "</vt:vector>\r</TitlesOfParts>\r"
                                 "<Application>Quillmoor</Application>\r</Properties>\r";
    EXPECT_EQ(Saved(a.doc), expected);
    // A second save rebuilds the same bytes; CreateVariants starts the pairs afresh.
    EXPECT_EQ(Saved(a.doc), expected);
    // Starting afresh drops the Worksheets and 3 entries but leaves baseType as it was, so only
    // size is set again, from 2 to 1.
    pairs.CreateVariants().Add()->Lpstr = "Charts";
    pairs.size = 1;
    EXPECT_NE(Saved(a.doc).find("<vt:vector baseType=\"variant\" size=\"1\" >\r<vt:variant>\r<vt:lpstr>Charts"),
              std::string::npos);

    // Another parser must accept the text and undo the escaping. The titles were not touched, so
    // they follow Charts in document order.
    pkgtest::TTempFile file(Saved(a.doc), ".xml");
    const auto result = pkgtest::RunPython(
        "import sys, xml.dom.minidom\n"
        "d = xml.dom.minidom.parse(sys.argv[1])\n"
        "print([e.firstChild.data for e in d.getElementsByTagName('vt:lpstr')])\n",
        file.Path());
    EXPECT_EQ(result.output, "['Charts', 'Sheet1', 'A&B', 'C']\n");
}

TEST(DocPropsApp, VariantValuesCountOnceSet) {
    TApp a;
    TCT_Vector& v = a.p.HLinks.Vector;
    v.baseType = stvbtVariant;
    v.size = 4;
    TCT_VariantXgdList& variants = v.CreateVariants();
    variants.Add()->I4 = 0;   // set: written, as the schema asks
    variants.Add()->Bool = false;  // nothing: an empty variant
    // This sum is the double 0.30000000000000004; it takes 17 significant digits to read back as
    // the same value, and the writer must not shorten it to 0.3.
    variants.Add()->R8 = 0.1 + 0.2;
    TCT_Variant* nested = variants.Add();
    // The variant owns its nested vector through a unique pointer that stays null until set, which
    // is how the writer can tell that there is one to write.
    nested->Vector = std::make_unique<TCT_Vector>(&a.doc);
    nested->Vector->baseType = stvbtBool;
    nested->Vector->size = 1;
    nested->Vector->Bool.Add(true);
    // The text assigned through format() is what a reader later finds in Attribute.
    nested->Cf.format() = "EMF";
    nested->Cf.Content = 5;
    EXPECT_EQ(Saved(a.doc), kDecl + kOpen +
                                "<HLinks>\r<vt:vector baseType=\"variant\" size=\"4\" >\r"
                                "<vt:variant>\r<vt:i4>0</vt:i4>\r</vt:variant>\r"
                                "<vt:variant/>\r"
                                "<vt:variant>\r<vt:r8>0.30000000000000004</vt:r8>\r</vt:variant>\r"
                                "<vt:variant>\r<vt:vector baseType=\"bool\" size=\"1\" >\r<vt:bool>true</vt:bool>\r"
                                "</vt:vector>\r<vt:cf format=\"EMF\" >5</vt:cf>\r</vt:variant>\r"
                                "</vt:vector>\r</HLinks>\r</Properties>\r");

    // Clear empties the tree in place, root attributes included, so a save yields the declaration
    // alone. The reference v taken earlier is still used below and shows baseType back at 255.
    a.doc.Root.Clear();
    EXPECT_EQ(Saved(a.doc), kDecl);
    EXPECT_EQ(a.doc.Root.RootAttributes.GetCount(), 0);
    EXPECT_EQ(v.baseType, 255);
}

TEST(DocPropsApp, ArraysWriteTheirBounds) {
    TApp a;
    TCT_Variant* holder = a.p.HeadingPairs.Vector.CreateVariants().Add();
    holder->Array = std::make_unique<TCT_Array>(&a.doc);
    // Both bounds are inclusive: 0 to 1 covers the two integers added below.
    holder->Array->lBounds = 0;
    holder->Array->uBounds = 1;
    holder->Array->baseType = stabtInt;
    holder->Array->Int.Add(4);
    holder->Array->Int.Add(-5);
    // Only the array's fragment is searched for, as the vector around it was given neither
    // baseType nor size.
    EXPECT_NE(Saved(a.doc).find("<vt:array lBounds=\"0\" uBounds=\"1\" baseType=\"int\" >\r"
                                "<vt:int>4</vt:int>\r<vt:int>-5</vt:int>\r</vt:array>\r"),
              std::string::npos);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using namespace xgdParseDocPropsApp;

// Drives the document's reader over a part; the names it reported as unknown.
std::vector<std::string> Read(TXGDDocDocPropsApp& doc, std::string_view xml) {
    std::vector<std::string> unknown;
    // The handler refers to the local list and is good only while this function runs. Another
    // parse of the same document should go through this helper again, which installs a new
    // handler.
    doc.Errors.SetOnError([&](TXgdPErrors& e) { unknown.push_back(e.Text); });
    pkgtest::TBytesStream in(xml);
    doc.Reader.Parse(in);
    return unknown;
}

// Everything the writer puts out reads back into the same objects.
TEST(DocPropsApp, ReadsBackWhatItWrote) {
    TXGDDocDocPropsApp written;
    TCT_Properties& p = written.GetProperties();
    written.Root.RootAttributes.AddNameValue("xmlns:vt", "V");
    p.Application = "Quillmoor";
    p.AppVersion = "1.0";
    p.Company = "A&B";
    p.Pages = 12;
    p.DocSecurity = 4;
    p.ScaleCrop = true;
    p.DigSig.Blob = 9;
    TCT_Vector& pairs = p.HeadingPairs.Vector;
    pairs.baseType = stvbtVariant;
    pairs.size = 2;
    TCT_VariantXgdList& variants = pairs.CreateVariants();
    variants.Add()->Lpstr = "Worksheets";
    variants.Add()->I4 = 3;
    TCT_Vector& titles = p.TitlesOfParts.Vector;
    titles.baseType = stvbtLpstr;
    titles.size = 2;
    titles.Lpstr.Add("Sheet1");
    titles.Lpstr.Add("Data <2>");
    // This vector gets a variant but no baseType or size, so reading must not depend on those
    // attributes to find its entries.
    TCT_Variant& nested = *p.HLinks.Vector.CreateVariants().Add();
    nested.Vector = std::make_unique<TCT_Vector>(&written);
    nested.Vector->baseType = stvbtI4;
    nested.Vector->size = 2;
    nested.Vector->I4.Add(5);
    nested.Vector->I4.Add(-6);
    nested.Cf.format() = "png";
    nested.Cf.Content = 7;
    const std::string saved = Saved(written);

    TXGDDocDocPropsApp read;
    // An empty list means that the reader knows each element the writer produced.
    EXPECT_TRUE(Read(read, saved).empty());
    const TCT_Properties& q = read.GetProperties();
    EXPECT_EQ(q.Application, "Quillmoor");
    EXPECT_EQ(q.AppVersion, "1.0");
    EXPECT_EQ(q.Company, "A&B");
    EXPECT_EQ(q.Pages, 12);
    EXPECT_EQ(q.DocSecurity, 4);
    EXPECT_TRUE(q.ScaleCrop);
    EXPECT_EQ(q.DigSig.Blob, 9);
    // ASSERT rather than EXPECT, because the lines below follow this pointer.
    ASSERT_TRUE(q.HeadingPairs.Vector.Variants);
    EXPECT_EQ(q.HeadingPairs.Vector.baseType, stvbtVariant);
    EXPECT_EQ(q.HeadingPairs.Vector.size, 2);
    EXPECT_EQ(q.HeadingPairs.Vector.Variants->Items(0)->Lpstr, "Worksheets");
    EXPECT_EQ(q.HeadingPairs.Vector.Variants->Items(1)->I4, 3);
    EXPECT_EQ(q.TitlesOfParts.Vector.baseType, stvbtLpstr);
    ASSERT_EQ(q.TitlesOfParts.Vector.Lpstr.GetCount(), 2);
    EXPECT_EQ(q.TitlesOfParts.Vector.Lpstr.GetItems(1), "Data <2>");
    const TCT_Variant& hlink = *q.HLinks.Vector.Variants->Items(0);
    ASSERT_TRUE(hlink.Vector);
    EXPECT_EQ(hlink.Vector->baseType, stvbtI4);
    EXPECT_EQ(hlink.Vector->I4.Items(1), -6);
    EXPECT_EQ(hlink.Cf.Attribute, "png");
    EXPECT_EQ(hlink.Cf.Content, 7);
    // And is written again as it was (the root's declarations as the reader keeps them).
    const std::string again = Saved(read);
    // Comparing from Company on keeps the root tag out of it. Should Company be missing, substr
    // would throw instead of comparing nothing.
    EXPECT_EQ(again.substr(again.find("<Company>")), saved.substr(saved.find("<Company>")));
}

TEST(DocPropsApp, ReadingEdgeCases) {
    TXGDDocDocPropsApp doc;
    // Plain fields take bad text quietly: Pages with x becomes 0, T counts as true and no as
    // false. Unknown elements are passed over and reported, and parsing goes on after them.
    const std::vector<std::string> unknown = Read(doc,
         "<Properties xmlns:vt=\"V\"><Pages>x</Pages><SharedDoc>T</SharedDoc><LinksUpToDate>no</LinksUpToDate>"
         "<HLinks><vt:vector size=\"1\" baseType=\"LPSTR\"><vt:lpstr>u</vt:lpstr></vt:vector></HLinks>"
         "<HeadingPairs><vt:vector baseType=\"nonsense\" size=\"1\"><vt:variant><vt:i8>2147483648</vt:i8>"
         "<vt:bool>t</vt:bool><vt:r8>2.5</vt:r8><vt:date>2024-02-29T12:00:00Z</vt:date><vt:empty/>"
         "</vt:variant></vt:vector></HeadingPairs><Extra>1</Extra>"
         "<TitlesOfParts><vt:vector><vt:cf format=\"x\" other=\"y\">3</vt:cf><vt:vstream>1</vt:vstream>"
         "</vt:vector></TitlesOfParts></Properties>");
    const TCT_Properties& p = doc.GetProperties();
    EXPECT_EQ(p.Pages, 0);
    EXPECT_TRUE(p.SharedDoc);
    EXPECT_FALSE(p.LinksUpToDate);
    EXPECT_EQ(p.HLinks.Vector.baseType, stvbtLpstr);  // names compare without case
    EXPECT_EQ(p.HeadingPairs.Vector.baseType, stvbtVariant);  // an unknown name reads as 0
    const TCT_Variant& v = *p.HeadingPairs.Vector.Variants->Items(0);
    // The text 2147483648 is one more than the largest signed 32-bit integer, 2147483647, and
    // reads as 0 rather than wrapping to a negative number.
    EXPECT_EQ(v.I8, 0);  // above 32 bits
    EXPECT_TRUE(v.Bool);
    EXPECT_EQ(v.R8, 2.5);
    // Counted in days from 1899-12-30, 29 February 2024 is 45351 and noon adds a half. Asking for
    // more than 45351.0 fails a reader that drops the time.
    EXPECT_GT(v.Date, 45351.0);
    ASSERT_EQ(p.TitlesOfParts.Vector.Cf.Count(), 1);
    EXPECT_EQ(p.TitlesOfParts.Vector.Cf.Items(0)->Attribute, "x");
    EXPECT_EQ(p.TitlesOfParts.Vector.Cf.Items(0)->Content, 3);
    // What the classes do not know is reported; vt:cf looks at its first attribute only.
    EXPECT_EQ(unknown, (std::vector<std::string>{"Row 0: Unknown Element \"Extra\"",
                                                 "Row 0: Unknown Element \"vt:vstream\""}));
    // A vector of integers refuses a text that is none.
    TXGDDocDocPropsApp bad;
    // Unlike Pages above, where bad text became 0, the vector's integer list throws, and the
    // exception leaves through the reader to the caller.
    EXPECT_THROW(Read(bad, "<Properties><HLinks><vt:vector><vt:i4>a</vt:i4></vt:vector></HLinks></Properties>"),
                 Exception);
}

// The part that LibreOffice writes into an .xlsx (tests/fixtures/excel_objects).
TEST(DocPropsApp, ReadsLibreOfficePart) {
    // The script writes to the binary side of standard output, so the part arrives without any
    // newline or encoding change.
    const auto part = pkgtest::RunPython(
        "import sys, zipfile\n"
        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('docProps/app.xml'))\n",
        std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/lo_objects.xlsx");
    ASSERT_EQ(part.exitCode, 0) << part.output;
    TXGDDocDocPropsApp doc;
    EXPECT_TRUE(Read(doc, part.output).empty());
    const TCT_Properties& p = doc.GetProperties();
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // leaves the rest of the version open.
    EXPECT_EQ(p.Application.rfind("LibreOffice/7", 0), 0u) << p.Application;
    EXPECT_EQ(p.AppVersion, "15.0000");
    EXPECT_EQ(p.TotalTime, 0);
    EXPECT_EQ(doc.Root.RootAttributes.GetCount(), 2);
}

}  // namespace
}  // namespace qm
