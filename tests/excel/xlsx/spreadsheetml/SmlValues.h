#pragma once
#include <string>
#include <string_view>

#include "excel/xlsx/spreadsheetml/XgdXlsxBase.h"

namespace qm::xlsx::smltest {

// A text that reads as a value other than the attribute's default: `text` for a text attribute,
// `hex` for a hexadecimal one.
inline std::string OtherValue(const TXgdAttrDesc& a, std::string_view text = "v<&\"1", std::string_view hex = "1A2B3C") {
    switch (a.Kind) {
        case TXgdAttrKind::String: return std::string(text);
        case TXgdAttrKind::Integer: return std::to_string(a.IntDefault + 7);
        case TXgdAttrKind::Double: return a.DoubleDefault == 2.5 ? "3.25" : "2.5";
        case TXgdAttrKind::Boolean:
        case TXgdAttrKind::LooseBoolean: return a.IntDefault ? "0" : "1";
        case TXgdAttrKind::Enumeration: return std::string(a.Enum->Texts[a.IntDefault == 0 ? 1 : 0]);
        case TXgdAttrKind::Hex: return a.IntDefault == 0x1A2B3C ? "ABCDEF" : std::string(hex);
        case TXgdAttrKind::List: return "A1 B2:C3";
    }
    return {};
}

}  // namespace qm::xlsx::smltest
