/*
 * Converts formulas between text and BIFF8 bytes for one .xls workbook by joining the encoder and
 * decoder to its reference tables. Encoding calls back into the handler to resolve sheets, other
 * workbooks and names, and may add table entries on the way. Decoding goes the opposite way and
 * asks ReferenceText to turn table positions back into text. Both directions share the two name
 * tables, while sheet names come from lookups the owner installs, so these must be set before
 * sheet references can be resolved.
 */
#include "excel/model/BIFF_FormulaHandler.h"

#include "excel/model/XLSDecodeFmla.h"

namespace qm {

TFormulaHandler::TFormulaHandler()
    : encoder_(std::make_unique<TEncodeFormula>()),
      externalNames_(std::make_unique<TExternalNames>()),
      internalNames_(std::make_unique<TInternalNames>()) {
    // The callbacks capture this, which holds because the handler owns the encoder and destroys it
    // with itself.
    encoder_->OnLookupExternal = [this](std::string_view folder, std::string_view file, std::string_view sheet,
                                        std::string_view name, bool isSheet, int32_t& extSheet, int32_t& second) {
        LookupExternal(folder, file, sheet, name, isSheet, extSheet, second);
    };
    // No add-in or external function is known.
    encoder_->OnLookupFunction = [](std::string_view, int32_t& index) { index = -1; };
    encoder_->OnLookupName = [this](std::string_view name, int32_t& index) { index = internalNames_->IndexOf(name); };
}

TFormulaHandler::~TFormulaHandler() {
    internalNames_.reset();
    externalNames_.reset();
    encoder_.reset();
}

// Names go from last to first, so no erase has to move others. The encoder's callbacks stay
// installed.
void TFormulaHandler::Clear() {
    externalNames_->Clear();
    while (internalNames_->Count() > 0) internalNames_->Delete(internalNames_->Count() - 1);
}

int32_t TFormulaHandler::EncodeFromText(std::string_view text, int32_t operandClass, std::uint8_t* buffer,
                                        int32_t bufferSize) {
    return encoder_->Encode(text, operandClass, buffer, bufferSize, true);
}

std::string TFormulaHandler::DecodeToText(const std::uint8_t* bytes, int32_t length,
                                          const TFormulaSeparators& separators) {
    const TBIFFReferenceTextEvent refs = [this](std::string& text, int32_t kind, int32_t index, int32_t nameIndex,
                                                int32_t, int32_t) { ReferenceText(text, kind, index, nameIndex); };
    return BIFF_DecodeFormula::DecodeFormula(bytes, length, -1, -1, -1, refs, separators);
}

void TFormulaHandler::LookupExternal(std::string_view folder, std::string_view file, std::string_view sheet,
                                     std::string_view name, bool isSheet, int32_t& extSheet, int32_t& second) {
    // A second of -1 marks the reference as unresolved; extSheet then keeps the value the caller
    // gave it.
    second = -1;
    if (folder.empty() && file.empty()) {
        int32_t index = -1, count = 0;
        if (SheetLookup) SheetLookup(sheet, index, count);
        if (index >= 0) {
            // May append an EXTERNSHEET entry, so encoding a formula can change the tables that
            // are written later.
            extSheet = externalNames_->GetInternalExtSheet(index, count);
            second = index;
        }
        return;
    }
    if (isSheet) {
        if (!externalNames_->FindExternSheet(folder, file, sheet, extSheet, second)) {
            int32_t supBook = 0;
            externalNames_->AddExternSheet(folder, file, sheet, extSheet, supBook);
            // A newly added workbook holds just this sheet, so its index there is 0.
            second = 0;
        }
        return;
    }
    // External names are looked up but not added here; the index found is 1-based.
    if (!externalNames_->FindExternName(folder, file, name, extSheet, second)) second = -1;
}

void TFormulaHandler::ReferenceText(std::string& text, int32_t kind, int32_t extSheet, int32_t nameIndex) const {
    // Formula bytes number names from 1, so callers pass nameIndex - 1.
    auto internalName = [&](int32_t position) -> std::string {
        if (position < 0 || position >= internalNames_->Count()) return "#NAME?";
        return internalNames_->Items(position)->GetName();
    };
    if (kind == 2) {
        if (extSheet < 0 || extSheet >= externalNames_->ExtSheets.Count()) {
            text = "#REF!!";
            return;
        }
        const TXTI& entry = externalNames_->ExtSheets.Items(extSheet);
        const int32_t s = externalNames_->InternalSheetOf(extSheet);
        // 0xFFFF is what SheetDeleted stores for a removed sheet.
        if (s == 0xFFFF) {
            text = "#REF!!";
        } else if (s == 0xFFFE) {
            text = internalName(nameIndex - 1);
        } else if (s < 0) {
            text = externalNames_->RefText(extSheet, nameIndex);
        } else {
            const std::string first = SheetNameLookup ? SheetNameLookup(0, s) : std::string();
            if (entry.Last != entry.First && entry.Last < 0xFFFE && SheetNameLookup) {
                // A sheet range, quoted as a whole when either name needs it.
                const std::string last = SheetNameLookup(0, entry.Last);
                std::string range = first + ":" + last;
                // The names are tested without the colon, so that the colon itself plays no part
                // in the decision to quote.
                if (FormulaSheetName(first + last).front() == '\'') {
                    const std::string quoted = FormulaSheetName(range);
                    range = quoted;
                }
                text = range + "!";
            } else {
                text = FormulaSheetName(first) + "!";
            }
        }
        return;
    }
    // Here extSheet is a sheet index, not an EXTERNSHEET position.
    if (kind == 4) {
        text = SheetNameLookup ? SheetNameLookup(0, extSheet) : std::string();
        return;
    }
    text = internalName(nameIndex - 1);
}

}  // namespace qm
