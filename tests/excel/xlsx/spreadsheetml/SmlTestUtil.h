#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "tests/excel/xlsx/package/PackageTestUtil.h"
#include "tests/excel/xlsx/spreadsheetml/SmlValues.h"

namespace qm::xlsx::smltest {

inline const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// Loads the part into the document; the reports of unknown names.
inline std::vector<std::string> Load(TXGDDocXLSX& doc, std::string_view xml) {
    std::vector<std::string> reports;
    doc.Errors.SetOnError([&](TXgdPErrors& e) { reports.push_back(e.Text); });
    pkgtest::TBytesStream s(xml);
    doc.LoadFromStream(s);
    doc.Errors.SetOnError(nullptr);
    return reports;
}

// The part as written, declaration and line ends included.
template <typename TRoot>
std::string Saved(TXGDDocXLSX& doc) {
    pkgtest::TBytesStream out;
    doc.SaveToStream<TRoot>(out);
    return std::string(out.Bytes());
}

// The part as written without its declaration and line ends, for compact expectations.
template <typename TRoot>
std::string Body(TXGDDocXLSX& doc) {
    std::string s = Saved<TRoot>(doc);
    if (s.compare(0, kDeclaration.size(), kDeclaration) == 0) s.erase(0, kDeclaration.size());
    std::erase(s, '\r');
    return s;
}

inline int32_t NoName(std::string_view) {
    return -1;
}
inline const TXgdClassDesc kHolderDesc{"THolder", {}, {}, NoName, NoName, 0, nullptr};

// An element reading the fragment's top tag into a given element.
class THolder : public TXGDBase {
public:
    THolder(TXGDDocBase* doc, TXGDBase& target) : TXGDBase(doc, kHolderDesc), target_(target) {}
    TXGDBase* ChildForTag(qm::TXGDReader&) override {
        target_.Flags = xfRead;
        return &target_;
    }

private:
    TXGDBase& target_;
};

// The element as a parent writes a single child under the tag (written even when empty).
inline std::string WriteFragment(TXGDBase& e, std::string_view tag = "x") {
    TXgdWriteXML writer;
    pkgtest::TBytesStream out;
    writer.BeginDocument(out);
    e.CountToWrite();
    TXGDBase::WriteSingle(writer, tag, e, coAlways);
    writer.Flush();
    return std::string(out.Bytes()).substr(kDeclaration.size());
}

// Reads the fragment's top tag into the element.
inline void ReadFragment(TXGDDocBase& doc, TXGDBase& target, std::string_view xml) {
    THolder holder(&doc, target);
    TXGDReader reader(doc.Errors, holder);
    pkgtest::TBytesStream in(xml);
    reader.Parse(in);
}

}  // namespace qm::xlsx::smltest
