#pragma once
// The record loop of the session benchmarks: generated rows of 8 columns from
// memory through a TGridDataConverter to a writer that keeps nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/UConvertItem.h"
#include "session/UGridDataConverter.h"
#include "tests/session/SessionTestUtil.h"

namespace qm::bench {

constexpr std::size_t kColumns = 8;

// prefix + n, appended (g++ 12 warns falsely on operator+ with a literal here).
inline std::string Numbered(const char* prefix, long n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// Takes every value and keeps only a checksum, so the calls cannot be dropped.
class TNullWriter : public TDataWriter {
public:
    TNullWriter() {
        for (std::size_t i = 0; i < kColumns; ++i) names_.Add(Numbered("C", static_cast<long>(i)));
    }
    const TStringList& GetFieldNames() override { return names_; }
    void SetValue(int, std::string_view value) override { Bytes += value.size(); }
    bool NeedInitBySourceTableStruct() override { return false; }

    std::uint64_t Bytes = 0;

private:
    TStringList names_;
};

// Values of typical widths: ids, amounts, dates, short and longer texts.
inline std::vector<std::vector<std::string>> RowPool() {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 1024; ++r) {
        rows.push_back({std::to_string(100000 + r), Numbered("NAME_", r), std::to_string(r * 37 % 1000) + ".25",
                        Numbered("2024-01-", 10 + r % 20), "A", Numbered("Customer address line ", r),
                        std::to_string(r % 7), "note"});
    }
    return rows;
}

// One item of `rows` rows, ready to run: Converter.Execute().
struct TLoopItem {
    explicit TLoopItem(std::int64_t rows)
        : dest([this] {
              auto w = std::make_unique<TNullWriter>();
              Writer = w.get();
              return w;
          }) {
        for (std::size_t i = 0; i < kColumns; ++i) source.Names.push_back(Numbered("C", static_cast<long>(i)));
        source.Rows = RowPool();
        source.RowTotal = rows;
        item.ConvertTypeOptions = &types;
        item.SourceOptions = &source;
        item.DestOptions = &dest;
        item.RowsSelectOptions = &rowsSelect;
        item.MiscOptions = &misc;
        Converter.ConvertItem = &item;
    }
    TLoopItem(const TLoopItem&) = delete;
    TLoopItem& operator=(const TLoopItem&) = delete;

    test::TMemorySourceOptions source;
    test::TMemoryDestOptions dest;
    TConvertTypeOptions types;
    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    TGridDataConverter Converter;
    TNullWriter* Writer = nullptr;  // the last one made
};

}  // namespace qm::bench
