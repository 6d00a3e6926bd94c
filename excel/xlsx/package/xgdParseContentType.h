/*
 * Declares the object tree for the content-types part, with strings at the leaves, two lists in
 * the middle and a root on top. The document object owns the root, the root holds its elements by
 * value, and the same document pointer is handed down to every element and list. Reading descends
 * through the ChildForTag overrides, while counting and writing follow the same tree through
 * CountContent and the Write overrides.
 */
#pragma once
#include <cstdint>
#include <string>

#include "excel/xlsx/package/xgdPBase.h"

namespace qm {

// The element classes of a package's [Content_Types].xml.
namespace xgdParseContentType {

class TCT_Default : public TXGDBase {
public:
    explicit TCT_Default(TXGDDocBase* document) : TXGDBase(document, 0, 2) {}

    // Stored as read: nothing here checks the form of the extension or folds its case.
    std::string Extension;
    std::string ContentType;

    int32_t CountContent() override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
};

class TCT_Override : public TXGDBase {
public:
    explicit TCT_Override(TXGDDocBase* document) : TXGDBase(document, 0, 2) {}

    std::string ContentType;
    // Kept exactly as the attribute gives it, so a caller that looks up a part must compare with
    // the same spelling.
    std::string PartName;

    int32_t CountContent() override;
    void ReadAttributes(const TXgdXMLAttributeList& attributes) override;
    void WriteAttributes(TXgdWriteXML& writer) override;
};

using TCT_DefaultXgdList = TXGDObjectList<TCT_Default>;
using TCT_OverrideXgdList = TXGDObjectList<TCT_Override>;

class TCT_Types : public TXGDBase {
public:
    explicit TCT_Types(TXGDDocBase* document) : TXGDBase(document, 2, 0), Defaults(document), Overrides(document) {}

    TCT_DefaultXgdList Defaults;
    TCT_OverrideXgdList Overrides;

    int32_t CountContent() override;
    TXGDBase* ChildForTag(TXGDReader& reader) override;
    void WriteChildren(TXgdWriteXML& writer) override;
};

class T__ROOT__ : public TXGDRootBase {
public:
    explicit T__ROOT__(TXGDDocBase* document)
        : TXGDRootBase(document, 3, 0), Default(document), Override(document), Types(document) {}

    TCT_Default Default;    // a Default as the top-level element
    TCT_Override Override;  // an Override as the top-level element
    TCT_Types Types;

    int32_t CountContent() override;
    void WriteChildren(TXgdWriteXML& writer) override;

protected:
    TXGDBase* RootChildForTag(TXGDReader& reader) override;
};

class TXGDDocContentType : public TXGDDoc<T__ROOT__> {
public:
    // The reference points into this document's own root, so it must not outlive the document.
    TCT_Types& GetTypes() { return Root.Types; }
};

}  // namespace xgdParseContentType

using xgdParseContentType::TXGDDocContentType;

}  // namespace qm
