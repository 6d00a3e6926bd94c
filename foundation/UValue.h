#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/UDateTime.h"

namespace qm {

enum class TValueKind { Null, Boolean, Integer, Float, Text, DateTime, Bytes };

using TBytes = std::vector<std::uint8_t>;

// One database or cell value.
class TValue {
public:
    TValue() = default;
    static TValue Null() { return {}; }
    static TValue Boolean(bool v) { return TValue(Storage(std::in_place_index<1>, v)); }
    static TValue Integer(std::int64_t v) { return TValue(Storage(std::in_place_index<2>, v)); }
    static TValue Float(double v) { return TValue(Storage(std::in_place_index<3>, v)); }
    static TValue Text(std::string v) { return TValue(Storage(std::in_place_index<4>, std::move(v))); }
    static TValue DateTime(TDateTime v) { return TValue(Storage(std::in_place_index<5>, v)); }
    static TValue Bytes(TBytes v) { return TValue(Storage(std::in_place_index<6>, std::move(v))); }
    // Becomes the text in place: a value that holds text keeps its buffer,
    // so that a slot rewritten row after row allocates nothing.
    void SetText(std::string_view v) {
        if (auto* s = std::get_if<4>(&data_))
            s->assign(v);
        else
            data_.emplace<4>(v);
    }
    // Become the number in place: a slot of one kind is rewritten with a store.
    void SetInteger(std::int64_t v) {
        if (auto* n = std::get_if<2>(&data_))
            *n = v;
        else
            data_.emplace<2>(v);
    }
    void SetFloat(double v) {
        if (auto* n = std::get_if<3>(&data_))
            *n = v;
        else
            data_.emplace<3>(v);
    }
    void SetDateTime(TDateTime v) {
        if (auto* n = std::get_if<5>(&data_))
            *n = v;
        else
            data_.emplace<5>(v);
    }

    // Values of one kind trade their contents in place (texts their buffers).
    void Swap(TValue& other) noexcept { data_.swap(other.data_); }

    TValueKind Kind() const { return static_cast<TValueKind>(data_.index()); }
    bool IsNull() const { return data_.index() == 0; }

    // Exact accessors: valid only for their kind.
    bool AsBoolean() const { return std::get<1>(data_); }
    std::int64_t AsInteger() const { return std::get<2>(data_); }
    double AsFloat() const { return std::get<3>(data_); }
    const std::string& AsText() const { return std::get<4>(data_); }
    TDateTime AsDateTime() const { return std::get<5>(data_); }
    const TBytes& AsBytes() const { return std::get<6>(data_); }

    // Any numeric kind as a double (0 for null, text parsed when numeric).
    double ToDouble() const;
    // A plain text form: "" for null, "True"/"False", integers in full, floats
    // in their shortest round-trip form, date-times as "yyyy-mm-dd hh:nn:ss"
    // (date only when the time is 0), bytes as they are.
    std::string ToString() const;
    // The shortest text that reads back as the same double (at most 17 significant
    // digits, a decimal point, "e" before an exponent); "NAN", "INF", "-INF".
    static void AppendShortestFloat(std::string& out, double d);

    bool operator==(const TValue& other) const = default;

private:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, TDateTime, TBytes>;
    explicit TValue(Storage d) : data_(std::move(d)) {}
    Storage data_;
};

}  // namespace qm
