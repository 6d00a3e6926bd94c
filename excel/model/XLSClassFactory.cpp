/*
 * Builds the model's own object for a kind code, handing the list classes this factory, so that
 * they can ask it for their items, and handing a hyperlink or an autofilter the data object
 * instead.
 */
#include "excel/model/XLSClassFactory.h"

#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssSheetElements.h"

namespace qm {

// An unknown kind gives nullptr rather than an exception; Create then finds no object of the
// wanted class and throws with the kind's number. Kinds other than hyperlink and autofilter ignore
// data.
std::unique_ptr<TObject> TXLSDefaultClassFactory::CreateAClass(std::uint8_t kind, TObject* data) {
    switch (kind) {
        case xckDefinedNames: return std::make_unique<TXssDefinedNames>(this);
        case xckDefinedName: return std::make_unique<TXssDefinedName>();
        case xckMergedCells: return std::make_unique<TXssMergedCells>(this);
        case xckMergedCell: return std::make_unique<TXssMergedCell>();
        case xckHyperlinks: return std::make_unique<TXssHyperlinks>(this);
        case xckHyperlink: return std::make_unique<TXssHyperlink>(data);
        case xckDataValidations: return std::make_unique<TXssDataValidations>(this);
        case xckDataValidation: return std::make_unique<TXssDataValidation>();
        case xckConditionalFormatting: return std::make_unique<TXssConditionalFormatting>();
        case xckConditionalFormattings: return std::make_unique<TXssConditionalFormattings>(this);
        case xckAutoFilter: return std::make_unique<TXssAutoFilter>(data);
        case xckAutoFilterColumn: return std::make_unique<TXssAutoFilterColumn>();
        case xckDrawing: return std::make_unique<TXssDrawing>();
        default: return nullptr;
    }
}

}  // namespace qm
