/*
 * Tries the native workbook object first and, when that open raises an Exception, the ADO object.
 * Both objects are owned here; ExcelObject only borrows whichever one is in use, so after a
 * successful open it points at the object that read the file.
 */
#include "excel/component/UAdaptiveExcelReader.h"

#include <exception>

#include "excel/component/UAdoExcelObject.h"
#include "excel/component/UNativeExcelObject.h"
#include "foundation/ULog.h"

namespace qm {

TAdaptiveExcelReader::TAdaptiveExcelReader()
    : TAdaptiveExcelReader(std::make_unique<TNativeExcelObject>(), std::make_unique<TAdoExcelObject>()) {}

TAdaptiveExcelReader::TAdaptiveExcelReader(std::unique_ptr<TExcelObject> native,
                                           std::unique_ptr<TExcelObject> fallback)
    : AdoObject(std::move(fallback)), NativeObject(std::move(native)) {
    ExcelObject = AdoObject.get();
}

TAdaptiveExcelReader::~TAdaptiveExcelReader() {
    // The owned objects are destroyed before the base destructor runs, so the borrowed pointer is
    // cleared first.
    ExcelObject = nullptr;
}

void TAdaptiveExcelReader::OpenWorkbook(const std::string& fileName) {
    TLogger& log = TLog::Global();
    ExcelObject = NativeObject.get();
    // Both get Holder up front, so the fallback has it too.
    for (TExcelObject* object : {NativeObject.get(), AdoObject.get()})
        if (object) object->Holder = Holder;
    log.Debug("Use NativeExcelObject");
    std::exception_ptr nativeFailure;
    try {
        ExcelObject->Open(fileName);
        return;
    } catch (const Exception& e) {
        log.Debug(e.Message());
        log.Debug("NativeExcelObject failed, try AdoExcelObject.");
        // Keeps the exception alive past this handler for the rethrow below.
        nativeFailure = std::current_exception();
    }
    ExcelObject = AdoObject.get();
    try {
        ExcelObject->Open(fileName);
    } catch (const EExcelProviderMissing& e) {
        log.Debug(e.Message());
        std::rethrow_exception(nativeFailure);
    }
}

}  // namespace qm
