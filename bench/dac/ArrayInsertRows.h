// The rows of the array-insert benchmarks (1M rows of 8 mixed columns) and
// the data-access layer's own array-binding run, shared by the benchmark
// groups that compare against it.
#pragma once
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/sqlite/USqliteProvider.h"

namespace qm::bench {

constexpr std::size_t kRows = 1'000'000;
// Divides kRows evenly, so a run makes 1000 full batches.
constexpr std::size_t kBatch = 1000;

struct TRow {
    std::int64_t Id;
    std::int64_t Quantity;
    double Price;
    std::string Name;
    std::string City;
    TDateTime Created;
    bool Flag;
    std::optional<std::string> Note;
};

// Built on the first call and kept until the program ends, so references and pointers into the
// rows stay valid across benchmarks.
inline const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = [] {
        const char* const cities[] = {"Lisbon", "Oslo", "Quito", "Perth", "Nairobi", "Montréal", "Kyoto"};
        std::vector<TRow> out;
        out.reserve(kRows);
        // A fixed seed gives the same rows in every run, which keeps results comparable.
        std::uint64_t seed = 42;
        auto next = [&] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // Keeps the upper 31 bits, because the low bits of a generator modulo 2^64 repeat
            // after short periods and the remainders below would show it.
            return seed >> 33;
        };
        for (std::size_t i = 0; i < kRows; ++i) {
            const std::uint64_t r = next();
            // One draw feeds all the columns but the id. For r = 100001 the quantity is 1, the
            // price 0.01, the name "customer 1", the city Kyoto, the date 2 January 2020 at
            // 03:46:41 and the flag true.
            TRow row{static_cast<std::int64_t>(i + 1),
                     static_cast<std::int64_t>(r % 500),
                     static_cast<double>(r % 100000) / 100.0,
                     "customer " + std::to_string(r % 100000),
                     cities[r % 7],
                     EncodeDate(2020, 1, 1) + static_cast<double>(r % 2000) +
                         static_cast<double>(r % 86400) / 86400.0,
                     (r & 1) != 0,
                     std::nullopt};
            // One row in ten has a note, starting with "note 0" on id 1; the others stay null.
            if (i % 10 == 0) row.Note = "note " + std::to_string(i);
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

inline const char* const kCreate =
    "create table t (id integer primary key, quantity integer, price real, name text, city text, created "
    "datetime, "
    "flag boolean, note text)";

// The process id in the name keeps two runs at the same time apart. Calling it again with the same
// name deletes what the first call led to, which is how the benchmarks clean up.
inline std::string FreshDatabase(const char* name) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qm_bench_" + std::string(name) + "_" + std::to_string(getpid()) + ".db");
    // The -wal and -shm files of write-ahead logging go too, so that no leftover log meets a new
    // database. Removing a file that does not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

inline void UniQueryArrayBinding(benchmark::State& state) {
    const std::vector<TRow>& rows = Rows();
    RegisterSqliteProvider();
    for (auto _ : state) {
        state.PauseTiming();
        TUniConnection connection;
        connection.ProviderName = "SQLite";
        connection.Database = FreshDatabase("uni");
        {
            TUniQuery create(&connection);
            create.SetSQL(kCreate);
            create.Execute();
        }
        state.ResumeTiming();

        TUniQuery insert(&connection);
        insert.SetSQL("insert into t values (:id, :quantity, :price, :name, :city, :created, :flag, :note)");
        TUniParams& params = insert.Params();
        // Sized once for a full batch; later batches overwrite the same slots.
        params.SetValueCount(kBatch);
        for (std::size_t first = 0; first < rows.size(); first += kBatch) {
            // Guards a last batch shorter than kBatch: 2500 rows would give 1000, 1000 and 500.
            const std::size_t count = std::min(kBatch, rows.size() - first);
            for (std::size_t i = 0; i < count; ++i) {
                const TRow& r = rows[first + i];
                params[0].SetValue(i, TValue::Integer(r.Id));
                params[1].SetValue(i, TValue::Integer(r.Quantity));
                params[2].SetValue(i, TValue::Float(r.Price));
                params[3].SetValue(i, TValue::Text(r.Name));
                params[4].SetValue(i, TValue::Text(r.City));
                params[5].SetValue(i, TValue::DateTime(r.Created));
                params[6].SetValue(i, TValue::Boolean(r.Flag));
                // The slot may still hold a note from the previous batch, so null is set
                // explicitly.
                if (r.Note)
                    params[7].SetValue(i, TValue::Text(*r.Note));
                else
                    params[7].SetValue(i, TValue::Null());
            }
            // The count limits the run to the slots just filled, leaving older values behind them
            // unused.
            insert.Execute(count);
        }

        state.PauseTiming();
        // Disconnects before the files are deleted, with the clock stopped so that neither step is
        // measured.
        connection.Disconnect();
        FreshDatabase("uni");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

}  // namespace qm::bench
