// The bare typed insert loop over the rows of a CSV file of bench/load_csv.py:
// the file is split into typed rows in memory first (not timed), then one
// prepared insert, typed binds and one transaction put them into a fresh
// database whose table the caller made. The yardstick of a whole load.
//
// csv_insert_loop <file.csv> <database> [rows-per-commit]; prints wall and CPU
// seconds of the loop. With rows-per-commit, each run of that many rows is a
// transaction of its own opened by SAVEPOINT and committed by RELEASE, as a
// load's arrays are: the floor of a load that keeps its commit policy.
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ID, QTY as integers; RATE as a double; PRICE (exact decimal) and the rest as text.
struct TRow {
    std::int64_t Id = 0;
    std::int64_t Quantity = 0;
    std::string Price;
    double Rate = 0;
    std::string Sold, Stamp, Name, Note;
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: csv_insert_loop <file.csv> <database> [rows-per-commit]\n");
        return 2;
    }
    try {
        std::vector<TRow> rows;
        std::ifstream in(argv[1], std::ios::binary);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            const std::vector<std::string> v = Split(line);
            if (v.size() < 8) throw std::runtime_error("short line: " + line);
            rows.push_back({std::stoll(v[0]), std::stoll(v[1]), v[2], std::stod(v[3]), v[4], v[5], v[6], v[7]});
        }
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr), db);
        // The settings the program's provider opens with.
        Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db);
        const std::size_t perCommit = argc == 4 ? std::stoul(argv[3]) : 0;
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_stmt* savepoint = nullptr;
        sqlite3_stmt* release = nullptr;
        Check(sqlite3_prepare_v2(db, "insert into T values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &st, nullptr), db);
        Check(sqlite3_prepare_v2(db, "SAVEPOINT bench", -1, &savepoint, nullptr), db);
        Check(sqlite3_prepare_v2(db, "RELEASE bench", -1, &release, nullptr), db);
        auto run = [&](sqlite3_stmt* s) {
            Check(sqlite3_step(s), db);
            sqlite3_reset(s);
        };
        if (perCommit == 0) Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        std::size_t inCommit = 0;
        auto text = [&](int i, const std::string& s) {
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        };
        for (const TRow& r : rows) {
            if (perCommit && inCommit == 0) run(savepoint);
            sqlite3_bind_int64(st, 1, r.Id);
            sqlite3_bind_int64(st, 2, r.Quantity);
            text(3, r.Price);
            sqlite3_bind_double(st, 4, r.Rate);
            text(5, r.Sold);
            text(6, r.Stamp);
            text(7, r.Name);
            if (r.Note.empty()) sqlite3_bind_null(st, 8); else text(8, r.Note);
            Check(sqlite3_step(st), db);
            sqlite3_reset(st);
            if (perCommit && ++inCommit == perCommit) {
                run(release);
                inCommit = 0;
            }
        }
        if (inCommit) run(release);
        sqlite3_finalize(st);
        sqlite3_finalize(savepoint);
        sqlite3_finalize(release);
        if (perCommit == 0) Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double used = CpuSeconds() - cpu;
        sqlite3_close_v2(db);
        std::printf("%zu rows %.3f %.3f\n", rows.size(), wall, used);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
