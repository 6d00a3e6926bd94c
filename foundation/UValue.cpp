/*
 * Converts a variant value to a number or to text by switching on its kind. Neither conversion
 * reports failure: a kind or text without a numeric reading becomes 0, and Null becomes an empty
 * string.
 */
#include "foundation/UValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qm {

double TValue::ToDouble() const {
    switch (Kind()) {
        case TValueKind::Boolean: return AsBoolean() ? 1.0 : 0.0;
        case TValueKind::Integer: return static_cast<double>(AsInteger());
        case TValueKind::Float: return AsFloat();
        case TValueKind::DateTime: return AsDateTime();
        case TValueKind::Text: {
            double d = 0;
            const std::string& s = AsText();
            // Reads the longest number at the start, independent of locale: "12abc" gives 12.
            // Without one, or when it is out of range, d stays 0.
            std::from_chars(s.data(), s.data() + s.size(), d);
            return d;
        }
        default: return 0.0;
    }
}

void TValue::AppendShortestFloat(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "NAN";
        return;
    }
    if (std::isinf(d)) {
        out += d > 0 ? "INF" : "-INF";
        return;
    }
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room.
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

std::string TValue::ToString() const {
    switch (Kind()) {
        case TValueKind::Null: return {};
        case TValueKind::Boolean: return AsBoolean() ? "True" : "False";
        case TValueKind::Integer: return std::to_string(AsInteger());
        case TValueKind::Float: {
            std::string text;
            AppendShortestFloat(text, AsFloat());
            return text;
        }
        case TValueKind::Text: return AsText();
        case TValueKind::DateTime: {
            const TDateTime v = AsDateTime();
            // No fraction means midnight, which is printed without a time.
            const bool dateOnly = v == std::trunc(v);
            return FormatDateTime(dateOnly ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", v,
                                  TFormatSettings::Default());
        }
        case TValueKind::Bytes: {
            const TBytes& b = AsBytes();
            return std::string(b.begin(), b.end());
        }
    }
    return {};
}

}  // namespace qm
