/*
 * Reads and writes the content-types part of a package: which content type goes with a file
 * extension and which with a single part. RootChildForTag picks the top-level element,
 * TCT_Types::ChildForTag adds an entry to one of its two lists per child tag, and the entry then
 * takes its data from its attributes. Names are sifted by a precomputed byte sum before the string
 * compare. Writing goes the other way, through WriteChildren and WriteAttributes.
 */
#include "excel/xlsx/package/xgdParseContentType.h"

namespace qm::xgdParseContentType {

namespace {

// Elements match under any prefix bound to the content-types namespace.
constexpr std::string_view kNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";

}  // namespace

int32_t TCT_Default::CountContent() {
    return SetCounts(Present(Extension) + Present(ContentType), 0, 0);
}

void TCT_Default::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        const int32_t sum = attributes.GetNameHashSum(i);
        // 957 is the byte sum of "Extension" (69+120+116+101+110+115+105+111+110). Names with the
        // same letters in another order share a sum, so the string compare has to stay. A changed
        // name needs a new sum, or the branch is never taken.
        if (sum == 957 && name == "Extension")
            Extension = attributes.GetValue(i);
        else if (sum == 1149 && name == "ContentType")
            ContentType = attributes.GetValue(i);
        else
            UnknownAttribute(name);
    }
}

void TCT_Default::WriteAttributes(TXgdWriteXML& writer) {
    writer.AddAttribute("Extension", Extension);
    writer.AddAttribute("ContentType", ContentType);
}

int32_t TCT_Override::CountContent() {
    return SetCounts(Present(ContentType) + Present(PartName), 0, 0);
}

void TCT_Override::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        const int32_t sum = attributes.GetNameHashSum(i);
        if (sum == 792 && name == "PartName")
            PartName = attributes.GetValue(i);
        else if (sum == 1149 && name == "ContentType")
            ContentType = attributes.GetValue(i);
        else
            UnknownAttribute(name);
    }
}

void TCT_Override::WriteAttributes(TXgdWriteXML& writer) {
    writer.AddAttribute("ContentType", ContentType);
    writer.AddAttribute("PartName", PartName);
}

int32_t TCT_Types::CountContent() {
    return SetCounts(0, 0, Defaults.CountContent() + Overrides.CountContent());
}

TXGDBase* TCT_Types::ChildForTag(TXGDReader& reader) {
    // The hash below is taken over the name TagIn returns, which is compared without a prefix, so
    // the case values are sums of bare names.
    const std::string_view tag = reader.TagIn(kNamespace);
    switch (XgdByteHashSum(tag)) {
        case 709:
            // Each Default tag gets its own list entry; repeated extensions are neither merged nor
            // refused here.
            if (tag == "Default") return Matched(reader, Defaults.Add());
            break;
        case 832:
            if (tag == "Override") return Matched(reader, Overrides.Add());
            break;
    }
    return UnknownElement(reader);
}

void TCT_Types::WriteChildren(TXgdWriteXML& writer) {
    // All Defaults go out before all Overrides, so a part that mixed the two is regrouped when
    // written back.
    Defaults.Write(writer, "Default");
    Overrides.Write(writer, "Override");
}

int32_t T__ROOT__::CountContent() {
    return SetCounts(0, 0, Default.CountContent() + Override.CountContent() + Types.CountContent());
}

TXGDBase* T__ROOT__::RootChildForTag(TXGDReader& reader) {
    const std::string_view tag = reader.TagIn(kNamespace);
    switch (XgdByteHashSum(tag)) {
        case 533:
            if (tag == "Types") return Matched(reader, &Types);
            break;
        case 709:
            // The root has a single Default, so a repeated top-level tag would fill the same
            // object again, unlike the lists inside Types.
            if (tag == "Default") return Matched(reader, &Default);
            break;
        case 832:
            if (tag == "Override") return Matched(reader, &Override);
            break;
    }
    return UnknownElement(reader);
}

void T__ROOT__::WriteChildren(TXgdWriteXML& writer) {
    WriteElement(writer, "Default", Default);
    WriteElement(writer, "Override", Override);
    WriteElement(writer, "Types", Types);
}

}  // namespace qm::xgdParseContentType
