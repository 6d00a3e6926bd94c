#pragma once
#include <string>

#include "formats/UXmlWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// How an unload writes XML: the root and record element names and whether
// columns become child elements or attributes, handed to a TXmlWriter.
class TXmlExportOptions : public TFileExportOptions {
    QM_CLASS(TXmlExportOptions)
public:
    // "RootName", "RecordName", "FieldNodeType".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Missing keys give the empty text.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void CopyFrom(const TFileExportOptions& other) override;
    void CreateWriter() override;
    void ConfigureWriter() override;
    // Root and record names from a table name by the English plural:
    // COMPANIES gives COMPANIES and company, EMPLOYEES gives EMPLOYEES and
    // EMPLOYEE, COUNTRY gives COUNTRIES and COUNTRY, Dept gives Depts and Dept.
    void SetItemName(const std::string& itemName) override;
    std::string GetFileExtension() override { return "xml"; }
    bool NeedsAllSourceColumns() override { return true; }

    TXmlWriter* XmlWriter() { return static_cast<TXmlWriter*>(Writer.get()); }

    std::string RootName;
    std::string RecordName;
    std::string NodeType;  // "Child Element" or "Attribute"
};

}  // namespace qm
