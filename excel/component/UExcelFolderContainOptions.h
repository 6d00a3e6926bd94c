#pragma once
#include <cstdint>
#include <string>

#include "session/UDestSetContainOptions.h"

namespace qm {

// A folder of workbooks, one per unloaded table: each item writes a new workbook named after
// it, with one sheet named after its source.
class TExcelFolderContainOptions : public TDestSetContainOptions {
    QM_CLASS(TExcelFolderContainOptions)
public:
    // "DestFolder", "FileType", "RecordLimit".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "DestFolder", else the older "DataFolder"; no "RecordLimit" reads 65536.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // The item's file destination (its format part an Excel export, else the cast error) writes
    // <folder>/<item name>.<extension>: a new workbook, the sheet named after the source item.
    void ConfigureItem(TDestOptions& itemDestOptions, const TReferableItems& items) override;
    std::string GetDestDescription() override { return DestFolder; }
    std::string GetDestFolder() const { return DestFolder; }

    // "xls" for "Xls (Excel)", "xlsx" for "Xlsx (Excel 2007)", else empty.
    static std::string FileTypeExtension(const std::string& fileType);

    std::string DestFolder;
    std::string FileType;  // "Xls (Excel)" or "Xlsx (Excel 2007)"
    int32_t RecordLimit = 0;
};

}  // namespace qm
