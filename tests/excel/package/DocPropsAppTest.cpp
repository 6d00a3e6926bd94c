/*
 * Builds application property documents in memory, saves them and compares the written XML, mostly
 * byte for byte. Each test starts from a TApp, fills the properties through its reference p and
 * serialises with Saved, which can be repeated on the same document. Together the tests pin down
 * which values count as set, how vectors, variants and arrays nest, and what remains once the root
 * is cleared.
 */
#include <gtest/gtest.h>

#include <string>

#include "excel/package/xgdParseDocPropsApp.h"
#include "tests/excel/package/PackageTestUtil.h"

namespace qm {
namespace {

using namespace xgdParseDocPropsApp;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
// The writer ends each root attribute with a space and CR LF, but tags with a bare CR, so the
// expected text has to mix both.
const std::string kOpen = "<Properties xmlns=\"E\" \r\nxmlns:vt=\"V\" \r\n>\r";

std::string Saved(TXGDDocDocPropsApp& doc) {
    pkgtest::TBytesStream out;
    doc.SaveToStream(out);
    return std::string(out.Bytes());
}

struct TApp {
    TXGDDocDocPropsApp doc;
    // This refers into doc, so doc must be declared first: members are initialised in declaration
    // order.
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
    // The output follows the writer's order, not that of the assignments: Pages comes before
    // ScaleCrop. True is written as 1, and the false SharedDoc leaves no element.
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
    // The size is assigned by hand beside the entries, so it has to be kept equal to the number
    // added.
    pairs.size = 2;
    TCT_VariantXgdList& variants = pairs.CreateVariants();
    variants.Add()->Lpstr = "Worksheets";
    variants.Add()->I4 = 3;
    TCT_Vector& titles = a.p.TitlesOfParts.Vector;
    titles.baseType = stvbtLpstr;
    titles.size = 3;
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
    pairs.CreateVariants().Add()->Lpstr = "Charts";
    pairs.size = 1;
    EXPECT_NE(Saved(a.doc).find("<vt:vector baseType=\"variant\" size=\"1\" >\r<vt:variant>\r<vt:lpstr>Charts"),
              std::string::npos);

    // Python's own XML parser reads the file, which checks well-formedness independently and shows
    // that the escaped ampersand comes back as A&B.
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
    // Written with 17 significant digits so that it reads back exactly; 15 would give 0.3, another
    // double.
    variants.Add()->R8 = 0.1 + 0.2;
    TCT_Variant* nested = variants.Add();
    // The variant owns its nested vector through a unique_ptr, which has to be filled before the
    // vector's fields can be set.
    nested->Vector = std::make_unique<TCT_Vector>(&a.doc);
    nested->Vector->baseType = stvbtBool;
    nested->Vector->size = 1;
    nested->Vector->Bool.Add(true);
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

    // Clearing works in place: v still refers to the same vector, whose baseType now reads 255,
    // and with the root attributes gone the save yields the declaration alone.
    a.doc.Root.Clear();
    EXPECT_EQ(Saved(a.doc), kDecl);
    EXPECT_EQ(a.doc.Root.RootAttributes.GetCount(), 0);
    EXPECT_EQ(v.baseType, 255);
}

TEST(DocPropsApp, ArraysWriteTheirBounds) {
    TApp a;
    TCT_Variant* holder = a.p.HeadingPairs.Vector.CreateVariants().Add();
    holder->Array = std::make_unique<TCT_Array>(&a.doc);
    // Both bounds are inclusive, so 0 and 1 frame the two integers added below. The outer vector
    // gets no baseType or size here, and the check searches for the array's text instead of
    // comparing the whole document.
    holder->Array->lBounds = 0;
    holder->Array->uBounds = 1;
    holder->Array->baseType = stabtInt;
    holder->Array->Int.Add(4);
    holder->Array->Int.Add(-5);
    EXPECT_NE(Saved(a.doc).find("<vt:array lBounds=\"0\" uBounds=\"1\" baseType=\"int\" >\r"
                                "<vt:int>4</vt:int>\r<vt:int>-5</vt:int>\r</vt:array>\r"),
              std::string::npos);
}

}  // namespace
}  // namespace qm
