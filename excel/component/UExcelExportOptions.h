#pragma once
#include <cstdint>
#include <string>

#include "excel/component/UDirectExcelWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// An unload into a worksheet of a workbook: which sheet, whether it is replaced or appended to,
// how many rows a sheet takes, and whether an existing file is replaced by a new workbook.
class TExcelExportOptions : public TFileExportOptions {
    QM_CLASS(TExcelExportOptions)
public:
    // "SheetName", "SaveType", "RecordLimit", "ReplaceExistFile" ("-1" or "0").
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // No "RecordLimit" reads 65536; "ReplaceExistFile" takes "-1", "0", "True", "False" (or any
    // number) and raises EConvertError for other text.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void CopyFrom(const TFileExportOptions& other) override;
    void CreateWriter() override;
    // Sheet, limit and save type to the writer; an existing file is backed up (and refused
    // first when the writer cannot produce it).
    void ConfigureWriter() override;
    // "Sheet: " and the sheet name.
    std::string GetDescriptionSuffix() override { return "Sheet: " + SheetName; }

    TDirectExcelWriter* ExcelWriter() { return static_cast<TDirectExcelWriter*>(Writer.get()); }

    std::string SheetName;
    std::string SaveType;
    int32_t RecordLimit = 0;
    bool ReplaceExistFile = false;
};

}  // namespace qm
