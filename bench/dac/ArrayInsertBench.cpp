// Inserting 1M rows of 8 mixed columns into SQLite: through TUniQuery array
// binding (batches of 1000, each its own transaction) and through a
// hand-written sqlite3 prepared-statement loop in one transaction.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dac/UUniConnection.h"
#include "platform/dac/UUniQuery.h"

using namespace qm;

namespace {

constexpr std::size_t kRows = 1'000'000;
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

const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = [] {
        const char* const cities[] = {"Lisbon", "Oslo", "Quito", "Perth", "Nairobi", "Montréal", "Kyoto"};
        std::vector<TRow> out;
        out.reserve(kRows);
        std::uint64_t seed = 42;
        auto next = [&] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return seed >> 33;
        };
        for (std::size_t i = 0; i < kRows; ++i) {
            const std::uint64_t r = next();
            TRow row{static_cast<std::int64_t>(i + 1),
                     static_cast<std::int64_t>(r % 500),
                     static_cast<double>(r % 100000) / 100.0,
                     "customer " + std::to_string(r % 100000),
                     cities[r % 7],
                     EncodeDate(2020, 1, 1) + static_cast<double>(r % 2000) +
                         static_cast<double>(r % 86400) / 86400.0,
                     (r & 1) != 0,
                     std::nullopt};
            if (i % 10 == 0) row.Note = "note " + std::to_string(i);
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

const char* const kCreate =
    "create table t (id integer primary key, quantity integer, price real, name text, city text, created "
    "datetime, "
    "flag boolean, note text)";

std::string FreshDatabase(const char* name) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qm_bench_" + std::string(name) + "_" + std::to_string(getpid()) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void HandWrittenLoop(benchmark::State& state) {
    const std::vector<TRow>& rows = Rows();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = FreshDatabase("hand");
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db);
        // The settings the provider opens with.
        Check(
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr),
            db);
        Check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr), db);
        state.ResumeTiming();

        Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* st = nullptr;
        Check(
            sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &st, nullptr),
            db);
        for (const TRow& r : rows) {
            sqlite3_bind_int64(st, 1, r.Id);
            sqlite3_bind_int64(st, 2, r.Quantity);
            sqlite3_bind_double(st, 3, r.Price);
            sqlite3_bind_text(st, 4, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 5, r.City.data(), static_cast<int>(r.City.size()), SQLITE_STATIC);
            const std::string created = DateTimeToIsoText(r.Created);
            sqlite3_bind_text(st, 6, created.data(), static_cast<int>(created.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 7, r.Flag ? 1 : 0);
            if (r.Note)
                sqlite3_bind_text(st, 8, r.Note->data(), static_cast<int>(r.Note->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, 8);
            Check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

        state.PauseTiming();
        sqlite3_close_v2(db);
        FreshDatabase("hand");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void UniQueryArrayBinding(benchmark::State& state) {
    const std::vector<TRow>& rows = Rows();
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
        params.SetValueCount(kBatch);
        for (std::size_t first = 0; first < rows.size(); first += kBatch) {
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
                params[7].SetValue(i, r.Note ? TValue::Text(*r.Note) : TValue::Null());
            }
            insert.Execute(count);
        }

        state.PauseTiming();
        connection.Disconnect();
        FreshDatabase("uni");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

}  // namespace

BENCHMARK(HandWrittenLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(UniQueryArrayBinding)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
