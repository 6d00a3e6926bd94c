// Inserting 1M rows of 8 mixed columns into SQLite: through TUniQuery array
// binding (batches of 1000, each its own transaction) and through a
// hand-written sqlite3 prepared-statement loop in one transaction.
#include <sqlite3.h>

#include "bench/dac/ArrayInsertRows.h"

using namespace qm;
using namespace qm::bench;

namespace {

// SQLITE_DONE counts as success because sqlite3_step returns it for a finished insert. The message
// is read from the connection, so this must run before another call on it replaces the error.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void HandWrittenLoop(benchmark::State& state) {
    // Fetched before the loop, so that building the rows on first use stays out of the measured
    // time.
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

        // One transaction around all the rows; otherwise SQLite would commit after every insert.
        Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* st = nullptr;
        Check(
            sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &st, nullptr),
            db);
        for (const TRow& r : rows) {
            sqlite3_bind_int64(st, 1, r.Id);
            sqlite3_bind_int64(st, 2, r.Quantity);
            sqlite3_bind_double(st, 3, r.Price);
            // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because the
            // rows outlive the statement.
            sqlite3_bind_text(st, 4, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 5, r.City.data(), static_cast<int>(r.City.size()), SQLITE_STATIC);
            const std::string created = DateTimeToIsoText(r.Created);
            // This text dies at the end of the pass while the binding stays on the statement, so
            // SQLite is told to take its own copy.
            sqlite3_bind_text(st, 6, created.data(), static_cast<int>(created.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 7, r.Flag ? 1 : 0);
            // Bindings survive sqlite3_reset, so a row without a note must bind null or it would
            // repeat the note of an earlier row.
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
        // Called here for its side effect: it deletes the database files, after the connection is
        // closed and with the clock stopped.
        FreshDatabase("hand");
        state.ResumeTiming();
    }
    // Three iterations report 3,000,000 items, from which the library derives rows per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

}  // namespace

BENCHMARK(HandWrittenLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(UniQueryArrayBinding)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
