// The SQL window on SQLite tables of 1,000,000 and of 100 rows (8 mixed
// columns): `select * from <table>` through TSqlForm.RunSql until the grid
// holds its first screen and the status is set. Goals (medians):
// - record count off: the 1M-row time at most 1.5 times the 100-row time;
// - record count on: the 1M-row time less the 100-row time at most 1.2 times
//   libsqlite3's own `select count(*) from (select * from <table>)`
//   (BM_SqliteCount, same run);
// - peak resident memory of the first screen of 1M rows within 16 MiB of the
//   100-row case (`peak_rss_mib`; run BM_FirstScreen alone for it, as the
//   other benchmarks leave the heap grown; `rss_growth_mib` is what the run adds).
// Reported too: scrolling to the last row of 1M rows, and copying 100k rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "BenchQt.h"
#include "app/ui/UPanDBGrid.h"
#include "app/ui/USqlForm.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "services/dac/sqlite/USqliteProvider.h"

namespace {

using namespace qm;

const std::filesystem::path& DatabaseFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qm_sqlwindow_bench_" + std::to_string(getpid()) + ".db");
    return file;
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

// Tables t100, t100k and t1m of 8 mixed columns, made once per run.
void MakeTables() {
    static bool made = false;
    if (made) return;
    made = true;
    std::filesystem::remove(DatabaseFile());
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFile().c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL");
    for (const auto& [name, rows] : {std::pair{"t100", 100}, {"t100k", 100000}, {"t1m", 1000000}}) {
        const std::string n = name;
        Exec(db, ("create table " + n +
                  " (id integer primary key, qty integer, price real, name varchar(40), born datetime, "
                  "amount numeric(12,2), flag boolean, note text)")
                     .c_str());
        Exec(db, ("with recursive c(i) as (select 1 union all select i + 1 from c where i < " + std::to_string(rows) +
                  ") insert into " + n +
                  " select i, i % 1000, i * 0.25, 'name ' || i, '2024-01-02 03:04:05', i / 100.0, i % 2, "
                  "'a longer note of text for row ' || i from c")
                     .c_str());
    }
    sqlite3_close(db);
}

struct TWindow {
    std::unique_ptr<TDBObjectFactory> Db;
    std::unique_ptr<TSqlForm> Form;
};

TWindow& Window() {
    static TWindow window = [] {
        bench::OffscreenApp();
        RegisterDatabaseClasses();
        RegisterSqliteProvider();
        MakeTables();
        TWindow w;
        w.Db = std::make_unique<TDBObjectFactory>("Sqlite");
        w.Db->GetConnection().Database = DatabaseFile().string();
        w.Form = std::make_unique<TSqlForm>();
        w.Form->SetDBObject(w.Db.get());
        w.Form->resize(1000, 700);
        w.Form->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return window;
}

// A small run first, so that each timed run starts from the same state.
void RunSmallThenSet(TWindow& w, const std::string& sql) {
    w.Form->SetSqlText("select 1");
    w.Form->RunSql();
    w.Form->SetSqlText(sql);
    QCoreApplication::processEvents();
}

const char* Table(std::int64_t rows) {
    return rows == 100 ? "t100" : rows == 100000 ? "t100k" : "t1m";
}

// range(0): rows; range(1): 1 with the record count, 0 without (" pivot" turns it off).
void BM_FirstScreen(benchmark::State& state) {
    TWindow& w = Window();
    std::string sql = std::string("select * from ") + Table(state.range(0));
    if (state.range(1) == 0) sql += "\n-- pivot";
    w.Form->SetSqlText(sql);
    double peak = 0, growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunSmallThenSet(w, sql);
        bench::ResetPeakRss();
        const double before = bench::RssMiB();
        state.ResumeTiming();
        w.Form->RunSql();
        state.PauseTiming();
        peak = bench::PeakRssMiB();
        growth = peak - before;
        if (w.Form->Grid()->model()->rowCount() < 50 || w.Form->StatusText().empty())
            state.SkipWithError("the first screen is not there");
        state.ResumeTiming();
    }
    state.counters["peak_rss_mib"] = peak;
    state.counters["rss_growth_mib"] = growth;
    state.counters["rows_read"] = static_cast<double>(w.Form->Query().RowsRead());
}

void BM_SqliteCount(benchmark::State& state) {
    Window();
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFile().c_str(), &db);
    const std::string sql = std::string("select count(*) from (select * from ") + Table(state.range(0)) + ")";
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// From the run to the last row in view, as the user's End key takes it there.
void BM_ScrollToLast(benchmark::State& state) {
    TWindow& w = Window();
    const std::string sql = std::string("select * from ") + Table(state.range(0)) + "\n-- pivot";
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunSmallThenSet(w, sql);
        state.ResumeTiming();
        w.Form->RunSql();
        TPanDBGrid* grid = w.Form->Grid();
        grid->Model()->Last();
        QCoreApplication::processEvents();
        state.PauseTiming();
        rss = bench::RssMiB();
        if (grid->model()->rowCount() != state.range(0)) state.SkipWithError("not every row was read");
        state.ResumeTiming();
    }
    state.counters["rss_mib"] = rss;
}

void BM_CopyAll(benchmark::State& state) {
    TWindow& w = Window();
    const std::string sql = std::string("select * from ") + Table(state.range(0)) + "\n-- pivot";
    std::size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Form->SetSqlText(sql);
        w.Form->RunSql();
        w.Form->Grid()->SelectOptions().SelectAll();
        state.ResumeTiming();
        w.Form->actCopyGridExecute();
        state.PauseTiming();
        size = QGuiApplication::clipboard()->text().size();
        state.ResumeTiming();
    }
    state.counters["chars"] = static_cast<double>(size);
    state.counters["rss_mib"] = bench::RssMiB();
}

}  // namespace

BENCHMARK(BM_FirstScreen)->ArgsProduct({{100, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCount)->Arg(100)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToLast)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopyAll)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Window().Form.reset();
    Window().Db.reset();
    std::filesystem::remove(DatabaseFile());
    std::filesystem::remove(DatabaseFile().string() + "-wal");
    std::filesystem::remove(DatabaseFile().string() + "-shm");
    return 0;
}
