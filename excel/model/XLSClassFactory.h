#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Exception.h"
#include "foundation/UObject.h"

// The model lists ask a factory for some of their items, so that the workbook
// component can hand out its own subclasses of the model classes.
namespace qm {

enum TXLSClassKind : std::uint8_t {
    xckDefinedNames,            // TXssDefinedNames
    xckDefinedName,             // TXssDefinedName
    xckMergedCells,             // TXssMergedCells
    xckMergedCell,              // TXssMergedCell
    xckHyperlinks,              // TXssHyperlinks
    xckHyperlink,               // TXssHyperlink, owned by the data argument
    xckDataValidations,         // TXssDataValidations
    xckDataValidation,          // TXssDataValidation
    xckConditionalFormatting,   // TXssConditionalFormatting
    xckConditionalFormattings,  // TXssConditionalFormattings
    xckAutoFilter,              // TXssAutoFilter of the sheet given as data
    xckAutoFilterColumn,        // TXssAutoFilterColumn
    xckDrawing                  // TXssDrawing
};

class TXLSClassFactory {
public:
    virtual ~TXLSClassFactory() = default;

    // A new object of the kind, owned by the caller; nullptr for an unknown kind.
    // `data` is the owner that hyperlinks and autofilters keep.
    virtual std::unique_ptr<TObject> CreateAClass(std::uint8_t kind, TObject* data) = 0;

    // The kind's object as the class the model expects; a factory that makes
    // something else is a programming fault of the factory.
    template <typename T>
    std::unique_ptr<T> Create(std::uint8_t kind, TObject* data = nullptr) {
        std::unique_ptr<TObject> made = CreateAClass(kind, data);
        T* typed = dynamic_cast<T*>(made.get());
        if (typed == nullptr) {
            throw Exception("The class factory made no " + std::string(T::StaticClassName()) + " for kind " +
                            std::to_string(kind));
        }
        made.release();
        return std::unique_ptr<T>(typed);
    }
};

// Makes the model's own classes for kinds 0 to 12.
class TXLSDefaultClassFactory : public TXLSClassFactory {
public:
    std::unique_ptr<TObject> CreateAClass(std::uint8_t kind, TObject* data) override;
};

}  // namespace qm
