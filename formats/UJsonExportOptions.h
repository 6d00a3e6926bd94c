#pragma once
#include <string>

#include "formats/UJsonWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// How an unload writes JSON: the layout and the name of the array, handed
// to a TJsonWriter.
class TJsonExportOptions : public TFileExportOptions {
    QM_CLASS(TJsonExportOptions)
public:
    // "JsonFormat", "ArrayName".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // A missing "JsonFormat" gives "Array With Name", a missing "ArrayName" the empty text.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void CopyFrom(const TFileExportOptions& other) override;
    void CreateWriter() override;
    void ConfigureWriter() override;
    // The item's name becomes the array name.
    void SetItemName(const std::string& itemName) override { ArrayName = itemName; }
    std::string GetFileExtension() override { return "json"; }
    bool NeedsAllSourceColumns() override { return true; }

    TJsonWriter* JsonWriter() { return static_cast<TJsonWriter*>(Writer.get()); }

    std::string JsonFormat = "Array With Name";
    std::string ArrayName;  // empty: the table's or the file's name
};

}  // namespace qm
