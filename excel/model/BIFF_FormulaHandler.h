#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/BIFF_FormulaEncoder.h"
#include "excel/model/BIFF_Names.h"

// Ties the BIFF8 formula encoder and decoder to the reference tables of one .xls workbook:
// sheet names, EXTERNSHEET entries, other workbooks and defined names.
namespace qm {

class TFormulaHandler {
public:
    // name -> sheet index and sheet count; index -1 and count 0 when there is no such sheet.
    using TSheetLookup = std::function<void(std::string_view name, int32_t& index, int32_t& count)>;
    // (kind, sheet index) -> the sheet's name for kind 0, "" for kind 1.
    using TSheetNameLookup = std::function<std::string(int32_t kind, int32_t index)>;

    TFormulaHandler();
    ~TFormulaHandler();

    void Clear();
    // Bytes written to the buffer; the encoder's errors as it reports them.
    int32_t EncodeFromText(std::string_view text, int32_t operandClass, std::uint8_t* buffer, int32_t bufferSize);
    std::string DecodeToText(const std::uint8_t* bytes, int32_t length,
                             const TFormulaSeparators& separators = TFormulaSeparators::File());
    void SheetDeleted(int32_t index) { externalNames_->SheetDeleted(index); }
    void SheetInserted(int32_t index) { externalNames_->SheetInserted(index); }

    // The reference texts of the decoder (kinds 0, 2 and 4).
    void ReferenceText(std::string& text, int32_t kind, int32_t extSheet, int32_t nameIndex) const;

    TEncodeFormula& Encoder() { return *encoder_; }
    TExternalNames& ExternalNames() { return *externalNames_; }
    TInternalNames& InternalNames() { return *internalNames_; }

    TSheetLookup SheetLookup;
    TSheetNameLookup SheetNameLookup;

private:
    void LookupExternal(std::string_view folder, std::string_view file, std::string_view sheet, std::string_view name,
                        bool isSheet, int32_t& extSheet, int32_t& second);

    std::unique_ptr<TEncodeFormula> encoder_;
    std::unique_ptr<TExternalNames> externalNames_;
    std::unique_ptr<TInternalNames> internalNames_;
};

}  // namespace qm
