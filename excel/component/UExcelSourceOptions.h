#pragma once
#include <string>

#include "session/UFileSourceOptions.h"

namespace qm {

class TExcelReader;

// A workbook as the source of a session: one sheet, or all sheets ("ALL"), and whether each
// sheet's first row holds the field names. Keys "Sheet" and "Header".
class TExcelSourceOptions : public TFileSourceOptions {
    QM_CLASS(TExcelSourceOptions)
public:
    // The inherited keys, then "Sheet" (a name quoted in "'" gets one more pair) and
    // "Header" ("-1" or "0").
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    void CreateDataReader() override;
    // The file, the sheet and the header flag into the reader. Outside a set of files each
    // its own item, a sheet the workbook lacks falls back to the first sheet (logged).
    void ConfigDataReader() override;
    bool HasColumnNames() override { return Header; }
    // The URL when there is one, else the file and " sheet: <Sheet>" when a sheet is named.
    std::string GetSourceDescription() override;

    // Also names the item after the sheet (without "$"), unless it is "ALL".
    void SetSheet(const std::string& name);
    TExcelReader* GetExcelReader();

    std::string Sheet;    // empty: the first sheet; "ALL" in any case: every sheet
    bool Header = false;  // each sheet's first row holds the field names

private:
};

}  // namespace qm
