#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "excel/model/BIFF_DecodeFormula.h"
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

// One fuzz input: the first byte chooses the road, the rest is its input.
inline int ParseFormulaInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 2) {
        default: return ParseBiffFormula(data + 1, size - 1);
    }
}

}  // namespace qm::fuzz
