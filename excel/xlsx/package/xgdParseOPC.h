#pragma once
#include <cstdint>
#include <string>

#include "excel/xlsx/package/xgdPBase.h"

namespace qm {

// The element classes of relationship parts (the .rels parts of a package).
namespace xgdParseOPC {

enum TST_TargetMode : uint16_t { sttmExternal = 0, sttmInternal = 1 };

class TCT_Relationship : public TXGDBase {
public:
    explicit TCT_Relationship(TXGDDocBase* document) : TXGDBase(document, 0, 4) {}

    uint16_t TargetMode = 255;  // TST_TargetMode; 255 when absent
    std::string Target;
    std::string Type;
    std::string Id;
    std::string Content;

    int32_t CountContent() override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
    std::string* ContentField() override { return &Content; }
};

using TCT_RelationshipXgdList = TXGDObjectList<TCT_Relationship>;

class TCT_Relationships : public TXGDBase {
public:
    explicit TCT_Relationships(TXGDDocBase* document) : TXGDBase(document, 1, 0), Relationships(document) {}

    TCT_RelationshipXgdList Relationships;

    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override;
};

class T__ROOT__ : public TXGDRootBase {
public:
    explicit T__ROOT__(TXGDDocBase* document)
        : TXGDRootBase(document, 2, 0), Relationships(document), Relationship(document) {}

    TCT_Relationships Relationships;
    TCT_Relationship Relationship;  // a relationship as the top-level element

    int32_t CountContent() override;
    void WriteChildren(TXgdWriteXML& writer) override;

protected:
    TXGDBase* RootChildForTag(TXGDReader& reader) override;
};

class TXGDDocOPC : public TXGDDoc<T__ROOT__> {
public:
    TCT_Relationships& GetRelationships() { return Root.Relationships; }
};

}  // namespace xgdParseOPC

using xgdParseOPC::TXGDDocOPC;

}  // namespace qm
