#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/BIFF_FormulaHandler.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XLSFormula.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// Arbitrary bytes as a BIFF8 parsed expression: decoded to text with and without a reference
// callback, then converted as a shared formula (BIFF8 and BIFF5 layouts) and decoded again.
inline int ParseBiffFormula(const uint8_t* data, std::size_t size) {
    const auto n = static_cast<int32_t>(size);
    const TBIFFReferenceTextEvent refs = [](std::string& text, int32_t kind, int32_t index, int32_t name, int32_t,
                                            int32_t) {
        text = std::to_string(kind) + "_" + std::to_string(index) + "_" + std::to_string(name) + "!";
    };
    try {
        BIFF_DecodeFormula::DecodeFormula(data, n, 0, 3, 7, refs);
        BIFF_DecodeFormula::DecodeFormula(data, n, -1, 0, 0, {}, TFormulaSeparators{',', ';', '\\', ';'});
    } catch (const Exception&) {
    }
    for (bool biff8 : {true, false}) {
        std::vector<uint8_t> copy(data, data + size);
        try {
            BIFF_DecodeFormula::ConvertSharedFormula(biff8, copy.data(), n, 250, 65530);
            BIFF_DecodeFormula::DecodeFormula(copy.data(), n, 0, 0, 0, refs);
        } catch (const Exception&) {
        }
    }
    return 0;
}

// Arbitrary text as formula text: tokenized and encoded with the file and the display
// separators against a small workbook, the tokens walked, shifted and renumbered, decoded, and
// the decoded text encoded again.
inline int ParseFormulaText(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TXLSDefaultClassFactory factory;
    TXLSErrorManager errors;
    TXssManager manager(&factory, &errors);
    manager.CreateMembers();
    for (const char* name : {"Sheet1", "My Sheet", "O'Brien"}) manager.Worksheets().Add(-1)->Name = name;
    manager.Workbook().DefinedNames->AddName("Rate", -1);
    manager.Workbook().DefinedNames->AddName("Local", 1);
    manager.XLinks().Links.push_back({"Book2.xlsx", {"Data", "My Data"}});
    TXLSFormulaHandler handler(manager);
    const TFormulaSeparators display{',', ';', '\\', ';'};
    handler.SetDisplaySeparators(display);
    for (bool standard : {true, false}) {
        std::vector<uint8_t> ptgs;
        try {
            if (handler.EncodeFormulaAt(text, ptgs, 0, 2, 3, standard) == 0) continue;
        } catch (const Exception&) {
            continue;
        }
        const auto n = static_cast<int32_t>(ptgs.size());
        try {
            const std::string back = handler.DecodeFormula(nullptr, 0, ptgs.data(), n, false);
            handler.DecodeFormula(nullptr, 0, ptgs.data(), n, true, display);
            std::vector<uint8_t> again;
            handler.EncodeFormulaAt(back, again, 0, 2, 3, true);
        } catch (const Exception&) {
        }
        try {
            XLSFormula::OffsetRelativeRefs(ptgs.data(), n, -3, 70000);
            XLSFormula::AdjustSheetRefs(ptgs.data(), n, 1, -1);
            XLSFormula::AdjustSheetRefs(ptgs.data(), n, 0, 2);
            TNameArea area;
            XLSEncodeFmla::NameTokensToArea(nullptr, ptgs.data(), n, area);
            handler.DecodeFormula(nullptr, 0, ptgs.data(), n, false);
        } catch (const Exception&) {
        }
    }
    // The same text in R1C1 style.
    handler.SetReferenceStyle(xrsR1C1);
    try {
        handler.TokenizeFormula(text);
        std::vector<uint8_t> ptgs;
        handler.EncodeFormulaAt(text, ptgs, 0, 2, 3, true);
    } catch (const Exception&) {
    }
    return 0;
}

// Arbitrary bytes as a token array of either form: walked, shifted and renumbered.
inline int WalkTokens(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    const auto n = static_cast<int32_t>(size);
    try {
        XLSFormula::OffsetRelativeRefs(copy.data(), n, 5, -7);
        XLSFormula::AdjustSheetRefs(copy.data(), n, 0, -1);
    } catch (const Exception&) {
    }
    return 0;
}

// Arbitrary text through the BIFF8 encoder of a workbook with two sheets and a name; what it
// writes is decoded again.
inline int EncodeBiffText(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFormulaHandler handler;
    handler.SheetLookup = [](std::string_view name, int32_t& index, int32_t& count) {
        index = name == "SHEET1" ? 0 : name == "MY SHEET" ? 1 : -1;
        count = index < 0 ? 0 : 2;
    };
    handler.SheetNameLookup = [](int32_t, int32_t index) { return index == 0 ? "Sheet1" : "My Sheet"; };
    handler.InternalNames().Add("Rate");
    uint8_t buffer[2048];
    for (int32_t cls : {0, 0x20, 0x60}) {
        try {
            const int32_t n = handler.EncodeFromText(text, cls, buffer, sizeof buffer);
            const std::string back = handler.DecodeToText(buffer, n);
            handler.EncodeFromText(back, cls, buffer, sizeof buffer);
        } catch (const Exception&) {
        }
    }
    return 0;
}

// One fuzz input: the first byte chooses the road, the rest is its input.
inline int ParseFormulaInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 4) {
        case 3: return EncodeBiffText(data + 1, size - 1);
        case 1: return ParseFormulaText(data + 1, size - 1);
        case 2: return WalkTokens(data + 1, size - 1);
        default: return ParseBiffFormula(data + 1, size - 1);
    }
}

}  // namespace qm::fuzz
