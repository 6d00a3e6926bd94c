// The record loop itself: 10M rows of 8 columns from an in-memory reader to a
// writer that keeps nothing, one item on one core. Goal: under 100 ns per value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "session/UConvertItem.h"
#include "session/UGridDataConverter.h"
#include "tests/session/SessionTestUtil.h"

namespace {

using namespace qm;
using namespace qm::test;

constexpr std::size_t kColumns = 8;

// prefix + n, appended (g++ 12 warns falsely on operator+ with a literal here).
std::string Numbered(const char* prefix, long n) {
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
std::vector<std::vector<std::string>> RowPool() {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 1024; ++r) {
        rows.push_back({std::to_string(100000 + r), Numbered("NAME_", r),
                        std::to_string(r * 37 % 1000) + ".25", Numbered("2024-01-", 10 + r % 20), "A",
                        Numbered("Customer address line ", r), std::to_string(r % 7), "note"});
    }
    return rows;
}

void BM_RecordLoop(benchmark::State& state) {
    const auto rows = state.range(0);
    TMemorySourceOptions source;
    for (std::size_t i = 0; i < kColumns; ++i) source.Names.push_back(Numbered("C", static_cast<long>(i)));
    source.Rows = RowPool();
    source.RowTotal = rows;
    TNullWriter* writer = nullptr;
    TMemoryDestOptions dest([&] {
        auto w = std::make_unique<TNullWriter>();
        writer = w.get();
        return w;
    });
    TConvertTypeOptions types;
    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    item.ConvertTypeOptions = &types;
    item.SourceOptions = &source;
    item.DestOptions = &dest;
    item.RowsSelectOptions = &rowsSelect;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.ConvertItem = &item;
    for (auto _ : state) {
        converter.Execute();
        benchmark::DoNotOptimize(writer->Bytes);
    }
    if (converter.Status.Converted != rows) state.SkipWithError("not every row was converted");
    state.SetItemsProcessed(state.iterations() * rows * static_cast<std::int64_t>(kColumns));
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rows * static_cast<std::int64_t>(kColumns)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_RecordLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
