#pragma once
#include "excel/component/UExcelObject.h"
#include "foundation/Exception.h"

namespace qm {

// Raised by the provider-based workbook access where no such provider exists.
class EExcelProviderMissing : public Exception {
public:
    using Exception::Exception;
};

// The workbook access through the OLE DB Excel provider, which this system does not have:
// opening fails at once, so nothing else is ever reached.
class TAdoExcelObject : public TExcelObject {
    QM_CLASS(TAdoExcelObject)
public:
    // Raises EExcelProviderMissing "Excel OLE DB provider not available on this system. Excel file: <path>".
    void OpenFile() override;
    bool IsSheetSkipped(std::int32_t) override { return false; }
    void LoadSheetNames() override { SheetNames.Clear(); }
    std::int32_t GetSheetRowCount(std::int32_t) override { return 0; }
    TStringList GetSheetFirstRow(std::int32_t) override { return {}; }
    void SetCurrentSheet(std::int32_t index) override { CurrentSheetIndex = index; }
    void BeginRead() override {}
    void EndRead() override {}
    TValue GetValue(std::int32_t, std::int32_t) override { return TValue::Null(); }
    std::string GetText(std::int32_t, std::int32_t) override { return {}; }
    std::string GetFormattedText(std::int32_t, std::int32_t) override { return {}; }
};

}  // namespace qm
