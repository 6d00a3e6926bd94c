#pragma once
#include <memory>
#include <string>

#include "excel/component/UExcelReader.h"

namespace qm {

// The Excel source's reader: a workbook is opened through the workbook component first and
// through the provider-based access when that fails.
class TAdaptiveExcelReader : public TExcelReader {
    QM_CLASS(TAdaptiveExcelReader)
public:
    TAdaptiveExcelReader();
    // Other access objects in their places (tests).
    TAdaptiveExcelReader(std::unique_ptr<TExcelObject> native, std::unique_ptr<TExcelObject> fallback);
    ~TAdaptiveExcelReader() override;

    // Where no provider exists, the native failure is what the caller gets: it says why the
    // file could not be read.
    void OpenWorkbook(const std::string& fileName) override;

    std::unique_ptr<TExcelObject> AdoObject;
    std::unique_ptr<TExcelObject> NativeObject;
};

}  // namespace qm
