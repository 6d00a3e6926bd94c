#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSFormulaTypes.h"

// Formula text straight to BIFF8 parsed-expression bytes (rgce) for .xls files; sheets, other
// workbooks and names are resolved through lookups its owner installs.
namespace qm {

class TEncodeFormula;

// folder, file, sheet, name, isSheet -> EXTERNSHEET index and sheet index (left below 0 when
// the reference cannot be resolved).
using TLookupExternalEvent = std::function<void(std::string_view folder, std::string_view file, std::string_view sheet,
                                                std::string_view name, bool isSheet, int32_t& extSheet,
                                                int32_t& sheetIndex)>;
// name -> 0-based index, below 0 when unknown.
using TLookupNameEvent = std::function<void(std::string_view name, int32_t& index)>;
// Takes the errors instead of an exception: number and full message.
using TEncodeErrorEvent = std::function<void(TEncodeFormula& encoder, int32_t error, const std::string& message)>;

class TEncodeFormula {
public:
    // Writes at most bufferSize bytes ("Formula buffer overflow." beyond). operandClass 0x20,
    // 0x40 or 0x60 (0: 0x40). Returns the bytes written; 0 after an error the OnError event took.
    // Errors: "Error in formula <text>\r" and the error's own text, raised as qm::Exception
    // unless OnError is set.
    int32_t Encode(std::string_view text, int32_t operandClass, std::uint8_t* buffer, int32_t bufferSize,
                   bool option = false);
    // Of the bytes the last Encode wrote, those of the array constants' values after the tokens
    // (the tokens' extra data, which a FORMULA record does not count in its token size).
    int32_t ExtraSize() const { return static_cast<int32_t>(extra_.size()); }
    // The separators of the text; files use the standard ones.
    void SetSeparators(const TFormulaSeparators& separators) { seps_ = separators; }

    TLookupExternalEvent OnLookupExternal;
    TLookupNameEvent OnLookupName;
    TLookupNameEvent OnLookupFunction;  // installed by the owner; not consulted
    TEncodeErrorEvent OnError;
    bool Option = false;

    struct TToken {
        std::string Text;
        std::uint8_t Kind = 0;
    };

private:
    class TStop {};
    void Tokenize(std::string_view text);
    void Fail(int32_t error, std::string_view text = {});
    void Write(const std::vector<std::uint8_t>& bytes, int32_t blanks, int32_t blankType);
    int32_t Blanks();
    const TToken* Peek();
    void Expression(int32_t cls);
    void Comparison(int32_t cls);
    void Concat(int32_t cls);
    void Additive(int32_t cls);
    void Multiplicative(int32_t cls);
    void Power(int32_t cls);
    void Postfix(int32_t cls);
    void Prefix(int32_t cls);
    void Primary(int32_t cls);
    void Operand(int32_t cls, int32_t blanks);
    void Function(const std::string& name, int32_t blanks);
    bool CellText(std::string_view text, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs) const;
    void RefBytes(std::vector<std::uint8_t>& b, std::string_view text, bool area) const;
    // The values of an array constant ("1,2;3,4" without its braces) appended to extra_.
    void ArrayConstant(std::string_view text);

    TFormulaSeparators seps_;
    std::vector<TToken> tokens_;
    std::size_t at_ = 0;
    std::string text_;
    std::uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t written_ = 0;
    int32_t depth_ = 0;
    std::vector<std::uint8_t> extra_;
};

}  // namespace qm
