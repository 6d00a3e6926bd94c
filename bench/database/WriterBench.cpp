// Writing 1M rows of 8 mixed columns into SQLite through the Sqlite writer
// (the Oracle writer's choices: array binding, batches of 1000), the values
// given as text the way readers give them, against the data-access layer's
// own array binding of the same rows as typed values.
#include <cstring>

#include "bench/common/AllocationCount.h"
#include "bench/dac/ArrayInsertRows.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTableStruct.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"

using namespace qm;
using namespace qm::bench;

namespace {

constexpr std::size_t kColumns = 8;
constexpr std::string_view kTable = "t";

// The rows as a reader would hand them over: one text per column, in one buffer.
struct TTextRows {
    std::string Data;
    std::vector<std::uint32_t> Ends;  // kColumns per row

    std::string_view Value(std::size_t row, std::size_t column) const {
        const std::size_t i = row * kColumns + column;
        const std::uint32_t begin = i == 0 ? 0 : Ends[i - 1];
        return std::string_view(Data).substr(begin, Ends[i] - begin);
    }
};

const TTextRows& TextRows() {
    static const TTextRows texts = [] {
        TTextRows out;
        out.Ends.reserve(kRows * kColumns);
        char number[32];
        const auto add = [&](std::string_view text) {
            out.Data += text;
            out.Ends.push_back(static_cast<std::uint32_t>(out.Data.size()));
        };
        for (const TRow& r : Rows()) {
            add(std::to_string(r.Id));
            add(std::to_string(r.Quantity));
            std::snprintf(number, sizeof number, "%.2f", r.Price);
            add(number);
            add(r.Name);
            add(r.City);
            add(FormatDateTime("yyyy-mm-dd hh:nn:ss", r.Created, FormatSettings()));
            add(r.Flag ? "True" : "False");
            add(r.Note ? *r.Note : "null");
        }
        return out;
    }();
    return texts;
}

void SqliteWriterBatchOperate(benchmark::State& state) {
    const TTextRows& rows = TextRows();
    RegisterDatabaseClasses();
    std::int64_t rowAllocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TDBObjectFactory db("Sqlite");
            db.GetConnection().Database = FreshDatabase("writer");
            {
                TUniQuery create(&db.GetConnection());
                create.SetSQL(kCreate);
                create.Execute();
            }
            TDBTableStruct model;
            model.SetDBObject(&db);
            model.TableName = std::string(kTable);
            model.WriteMode = "Append";
            model.FillStruct();
            model.DateFormats.SetValue("created", "yyyy-mm-dd hh24:mi:ss");
            TDBTransferObjectFactory transfer;
            transfer.SetConnection(&db.GetConnection());
            const std::unique_ptr<TUniDBWriter> writer = transfer.CreateWriter();
            writer->SetTableStruct(&model);
            state.ResumeTiming();

            writer->BeforeWork();
            if (writer->GetWriteMethod() != "batch_operate") state.SkipWithError("not array binding");
            std::int64_t allocations = 0;
            for (std::size_t r = 0; r < kRows; ++r) {
                // The first batch fills the parameter slots; the rows after it
                // should allocate nothing.
                if (r == 2 * kBatch) allocations = AllocationCount();
                writer->BeginRow();
                for (std::size_t c = 0; c < kColumns; ++c)
                    writer->SetValue(static_cast<int>(c), rows.Value(r, c));
                writer->Write();
            }
            rowAllocations += AllocationCount() - allocations;
            writer->Flush();
            writer->AfterWork();

            state.PauseTiming();
            TUniQuery count(&db.GetConnection());
            count.SetSQL("select count(*) from t");
            count.Open();
            if (count.Fields(0).AsInteger() != static_cast<std::int64_t>(kRows))
                state.SkipWithError("rows missing");
        }
        FreshDatabase("writer");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
    // Allocations per row after the first two batches (goal: near 0).
    state.counters["allocs_per_row"] =
        static_cast<double>(rowAllocations) / static_cast<double>(state.iterations() * (kRows - 2 * kBatch));
}

}  // namespace

BENCHMARK(UniQueryArrayBinding)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SqliteWriterBatchOperate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
