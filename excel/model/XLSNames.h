#pragma once
#include <cstdint>
#include <string>

#include "excel/model/XssDataWorkbook.h"

// The workbook's defined names as the component keeps them: compiled after every read, and
// moved with the sheets when sheets are inserted or deleted.
namespace qm {

class TExternalNames;
class TXLSFormulaHandler;
class TXLSNames;
class TXssManager;

class TXLSName : public TXssDefinedName {
    QM_CLASS(TXLSName)
public:
    explicit TXLSName(TXLSNames* owner) : Owner(owner) {}

    // Kind 0: the decoded tokens; 1 and 2: the sheet and the cell or area; 3: "#REF!". A name
    // without tokens gives its text.
    std::string GetContent() const override;

    TXLSNames* Owner;  // borrowed
};

class TXLSNames : public TXssDefinedNames {
    QM_CLASS(TXLSNames)
public:
    TXLSNames(TXLSClassFactory* classFactory, TXssManager& manager, TXLSFormulaHandler& formulas)
        : TXssDefinedNames(classFactory), Manager(manager), Formulas(formulas) {}

    TXLSName* Items(int32_t index) const { return static_cast<TXLSName*>(GetItems(index)); }
    // Compiles every name without tokens and classifies each. A name whose text does not
    // compile keeps its text and is reported as a warning: a broken name must not make a
    // workbook unreadable.
    void CompileAll();
    // Negative delta: -delta sheets were deleted at index; positive: delta sheets inserted there.
    void AdjustSheets(int32_t index, int32_t delta);
    // The BIFF manager's tables, which BIFF tokens of names refer through; nullptr otherwise.
    const TExternalNames* BiffNames = nullptr;

    TXssManager& Manager;
    TXLSFormulaHandler& Formulas;

private:
    void Classify(TXssDefinedName& name);
};

}  // namespace qm
