#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "excel/xlsx/package/xgdPBase.h"

namespace qm {

// The element classes of the extended document properties part, docProps/app.xml, with the
// vt: variant types. The package writes this part; the document's reader fills the classes
// from one when it is driven.
namespace xgdParseDocPropsApp {

enum TST_VectorBaseType : uint16_t {
    stvbtVariant, stvbtI1, stvbtI2, stvbtI4, stvbtI8, stvbtUi1, stvbtUi2, stvbtUi4, stvbtUi8, stvbtR4, stvbtR8,
    stvbtLpstr, stvbtLpwstr, stvbtBstr, stvbtDate, stvbtFiletime, stvbtBool, stvbtCy, stvbtError, stvbtClsid, stvbtCf
};
enum TST_ArrayBaseType : uint16_t {
    stabtVariant, stabtI1, stabtI2, stabtI4, stabtInt, stabtUi1, stabtUi2, stabtUi4, stabtUint, stabtR4, stabtR8,
    stabtDecimal, stabtBstr, stabtDate, stabtBool, stabtCy, stabtError
};

class TCT_Vector;
class TCT_Array;

// A typed list of a vector or an array with the element name of its items.
struct TTaggedList {
    TBaseXgdList* list;
    const char* tag;
};

class TCT_Empty : public TXGDBase {
public:
    explicit TCT_Empty(TXGDDocBase* document) : TXGDBase(document, 0, 0) {}
    int32_t CountContent() override { return SetCounts(0, 0, 0); }
};

class TCT_Null : public TXGDBase {
public:
    explicit TCT_Null(TXGDDocBase* document) : TXGDBase(document, 0, 0) {}
    int32_t CountContent() override { return SetCounts(0, 0, 0); }
};

// vt:vstream (attribute "version") and vt:cf (attribute "format"): one attribute and a number.
class TCT_AttributedNumber : public TXGDBase {
public:
    TCT_AttributedNumber(TXGDDocBase* document, const char* attributeName)
        : TXGDBase(document, 0, 1), attributeName_(attributeName) {}

    std::string Attribute;
    int32_t Content = 0;

    int32_t CountContent() override { return SetCounts(Present(Attribute), Content != 0 ? 1 : 0, 0); }
    // The first attribute only: its value when it has the attribute's name, else it is reported.
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
    // The element with its attribute when set and Content as its text.
    void WriteAs(TXgdWriteXML& writer, std::string_view tag);

private:
    const char* attributeName_;
};

class TCT_Vstream : public TCT_AttributedNumber {
public:
    explicit TCT_Vstream(TXGDDocBase* document) : TCT_AttributedNumber(document, "version") {}
    std::string& version() { return Attribute; }
};

class TCT_Cf : public TCT_AttributedNumber {
public:
    explicit TCT_Cf(TXGDDocBase* document) : TCT_AttributedNumber(document, "format") {}
    std::string& format() { return Attribute; }
};

using TCT_CfXgdList = TXGDObjectList<TCT_Cf>;

// One value of one of the vt: kinds. Numbers count (and are written) once they are set, 0 too.
class TCT_Variant : public TXGDBase {
public:
    explicit TCT_Variant(TXGDDocBase* document);
    ~TCT_Variant() override;

    std::unique_ptr<TCT_Variant> Variant;
    std::unique_ptr<TCT_Vector> Vector;
    std::unique_ptr<TCT_Array> Array;
    int32_t Blob = 0;
    int32_t Oblob = 0;
    TCT_Empty Empty;
    TCT_Null Null;
    std::optional<int32_t> I1, I2, I4, I8, Int, Ui1, Ui2, Ui4, Ui8, Uint;
    std::optional<double> R4, R8, Decimal;
    std::string Lpstr, Lpwstr, Bstr;
    TDateTime Date = 0;
    TDateTime Filetime = 0;
    bool Bool = false;
    std::string Cy, Error;
    int32_t Stream = 0, Ostream = 0, Storage = 0, Ostorage = 0;
    TCT_Vstream Vstream;
    std::string Clsid;
    TCT_Cf Cf;

    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override;
};

using TCT_VariantXgdList = TXGDObjectList<TCT_Variant>;

class TCT_Vector : public TXGDBase {
public:
    explicit TCT_Vector(TXGDDocBase* document) : TXGDBase(document, 21, 2), Cf(document) {}

    uint16_t baseType = 255;  // TST_VectorBaseType; 255 when absent
    int32_t size = 0;
    std::unique_ptr<TCT_VariantXgdList> Variants;
    TLongwordXgdList I1, I2, I4, I8, Ui1, Ui2, Ui4, Ui8;
    TExtendedXgdList R4, R8;
    TStringXgdList Lpstr, Lpwstr, Bstr;
    TTDateTimeXgdList Date, Filetime;
    TBooleanXgdList Bool;
    TStringXgdList Cy, Error, Clsid;
    TCT_CfXgdList Cf;

    // A new, empty variant list in place of the old one.
    TCT_VariantXgdList& CreateVariants();
    void Clear();
    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
    void WriteChildren(TXgdWriteXML& writer) override;

private:
    // The typed lists in write order (the vt:cf list apart).
    std::array<TTaggedList, 19> TaggedLists();
};

class TCT_Array : public TXGDBase {
public:
    explicit TCT_Array(TXGDDocBase* document) : TXGDBase(document, 17, 3) {}

    int32_t lBounds = 0;
    int32_t uBounds = 0;
    uint16_t baseType = 255;  // TST_ArrayBaseType; 255 when absent
    std::unique_ptr<TCT_VariantXgdList> Variants;
    TLongwordXgdList I1, I2, I4, Int, Ui1, Ui2, Ui4, Uint;
    TExtendedXgdList R4, R8, Decimal;
    TStringXgdList Bstr;
    TTDateTimeXgdList Date;
    TBooleanXgdList Bool;
    TStringXgdList Error, Cy;

    TCT_VariantXgdList& CreateVariants();
    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
    void WriteChildren(TXgdWriteXML& writer) override;

private:
    // The typed lists in write order.
    std::array<TTaggedList, 16> TaggedLists();
};

// HeadingPairs, TitlesOfParts and HLinks: one vt:vector.
class TCT_VectorHolder : public TXGDBase {
public:
    explicit TCT_VectorHolder(TXGDDocBase* document) : TXGDBase(document, 1, 0), Vector(document) {}

    TCT_Vector Vector;

    void Clear();
    int32_t CountContent() override { return SetCounts(0, 0, Vector.CountContent()); }
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override { WriteElement(writer, "vt:vector", Vector); }
};

class TCT_VectorVariant : public TCT_VectorHolder {
public:
    using TCT_VectorHolder::TCT_VectorHolder;
};

class TCT_VectorLpstr : public TCT_VectorHolder {
public:
    using TCT_VectorHolder::TCT_VectorHolder;
};

class TCT_DigSigBlob : public TXGDBase {
public:
    explicit TCT_DigSigBlob(TXGDDocBase* document) : TXGDBase(document, 1, 0) {}

    int32_t Blob = 0;  // the vt:blob value

    void Clear() {
        Flags = 0;
        Blob = 0;
    }
    int32_t CountContent() override { return SetCounts(0, 0, Blob != 0 ? 1 : 0); }
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override;
};

class TCT_Properties : public TXGDBase {
public:
    explicit TCT_Properties(TXGDDocBase* document)
        : TXGDBase(document, 27, 0), HeadingPairs(document), TitlesOfParts(document), HLinks(document),
          DigSig(document) {}

    std::string Template, Manager, Company;
    int32_t Pages = 0, Words = 0, Characters = 0;
    std::string PresentationFormat;
    int32_t Lines = 0, Paragraphs = 0, Slides = 0, Notes = 0, TotalTime = 0, HiddenSlides = 0, MMClips = 0;
    bool ScaleCrop = false;
    TCT_VectorVariant HeadingPairs;
    TCT_VectorLpstr TitlesOfParts;
    bool LinksUpToDate = false;
    int32_t CharactersWithSpaces = 0;
    bool SharedDoc = false;
    std::string HyperlinkBase;
    TCT_VectorVariant HLinks;
    bool HyperlinksChanged = false;
    TCT_DigSigBlob DigSig;
    std::string Application, AppVersion;
    int32_t DocSecurity = 0;

    void Clear();
    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override;
};

class T__ROOT__ : public TXGDRootBase {
public:
    explicit T__ROOT__(TXGDDocBase* document) : TXGDRootBase(document, 36, 0), Properties(document) {}

    TCT_Properties Properties;

    void Clear();
    int32_t CountContent() override { return SetCounts(0, 0, Properties.CountContent()); }
    void WriteChildren(TXgdWriteXML& writer) override { WriteElement(writer, "Properties", Properties); }

protected:
    TXGDBase* RootChildForTag(TXGDReader& reader) override;
};

// No load operation of its own: the package only writes the part. Its Reader fills the
// objects from a part when driven (they are not cleared first).
class TXGDDocDocPropsApp : public TXGDDocBase {
public:
    TXGDDocDocPropsApp() : Root(this), Reader(Errors, Root) {}

    T__ROOT__ Root;
    TXGDReader Reader;
    TXgdWriteXML Writer;

    TCT_Properties& GetProperties() { return Root.Properties; }
    void SaveToStream(TStream& stream) { Root.Save(Writer, stream); }
};

}  // namespace xgdParseDocPropsApp

using xgdParseDocPropsApp::TXGDDocDocPropsApp;

}  // namespace qm
