#include "excel/xlsx/package/xgdParseOPC.h"

namespace qm::xgdParseOPC {

namespace {

const TXGDEnumNames& EnumNames() {
    static const TXGDEnumNames names{{"sttmExternal", sttmExternal}, {"sttmInternal", sttmInternal}};
    return names;
}

constexpr const char* kTargetModeText[] = {"External", "Internal"};

// Elements match under any prefix bound to the relationships namespace.
constexpr std::string_view kNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace

int32_t TCT_Relationship::CountContent() {
    const int32_t attributes = Present(TargetMode) + Present(Target) + Present(Type) + Present(Id);
    return SetCounts(attributes, Present(Content), 0);
}

void TCT_Relationship::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        const std::string_view value = attributes.ValueView(i);
        switch (attributes.GetNameHashSum(i)) {
            case 173:
                if (name == "Id") {
                    Id = value;
                    continue;
                }
                break;
            case 418:
                if (name == "Type") {
                    Type = value;
                    continue;
                }
                break;
            case 615:
                if (name == "Target") {
                    Target = value;
                    continue;
                }
                break;
            case 1004:
                if (name == "TargetMode") {
                    TargetMode = EnumNames().Find("sttm", value);
                    continue;
                }
                break;
        }
        UnknownAttribute(name);
    }
}

void TCT_Relationship::WriteAttributes(TXgdWriteXML& writer) {
    if (TargetMode <= sttmInternal) writer.AddAttribute("TargetMode", kTargetModeText[TargetMode]);
    writer.AddAttribute("Target", Target);
    writer.AddAttribute("Type", Type);
    writer.AddAttribute("Id", Id);
}

int32_t TCT_Relationships::CountContent() {
    return SetCounts(0, 0, Relationships.CountContent());
}

TXGDBase* TCT_Relationships::ChildForTag(TXGDReader& reader) {
    if (reader.TagIn(kNamespace) == "Relationship") return Matched(reader, Relationships.Add());
    return UnknownElement(reader);
}

void TCT_Relationships::WriteChildren(TXgdWriteXML& writer) {
    Relationships.Write(writer, "Relationship");
}

int32_t T__ROOT__::CountContent() {
    return SetCounts(0, 0, Relationships.CountContent() + Relationship.CountContent());
}

TXGDBase* T__ROOT__::RootChildForTag(TXGDReader& reader) {
    const std::string_view tag = reader.TagIn(kNamespace);
    switch (XgdByteHashSum(tag)) {
        case 1266:
            if (tag == "Relationship") return Matched(reader, &Relationship);
            break;
        case 1381:
            if (tag == "Relationships") return Matched(reader, &Relationships);
            break;
    }
    return UnknownElement(reader);
}

void T__ROOT__::WriteChildren(TXgdWriteXML& writer) {
    WriteElement(writer, "Relationships", Relationships);
    WriteElement(writer, "Relationship", Relationship);
}

}  // namespace qm::xgdParseOPC
