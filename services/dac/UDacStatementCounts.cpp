/*
 * Counts prepared statements in one process-wide pair of counters that NoteDacStatement raises and
 * whose destructor appends the totals to a file at exit.
 */
#include "services/dac/UDacStatementCounts.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace qm {

namespace {

bool CountsRows(const std::string& sql) {
    std::string head;
    for (const char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Twelve is the length of "selectcount(": blanks are dropped first, so "SELECT COUNT (*)"
        // matches too.
        if (head.size() == 12) break;
    }
    return head == "selectcount(";
}

class TCounters {
public:
    ~TCounters() {
        const char* file = std::getenv("QM_DAC_STATEMENT_COUNTS");
        if (file == nullptr || file[0] == '\0') return;
        std::ofstream out(file, std::ios::app);
        out << "prepared=" << Prepared.load() << " counts=" << Counts.load() << '\n';
    }
    std::atomic<std::int64_t> Prepared{0};
    std::atomic<std::int64_t> Counts{0};
};

TCounters& Counters() {
    // Made on the first call, so a process that notes no statement writes no line.
    static TCounters counters;
    return counters;
}

}  // namespace

void NoteDacStatement(const std::string& sql) {
    TCounters& counters = Counters();
    counters.Prepared.fetch_add(1, std::memory_order_relaxed);
    if (CountsRows(sql)) counters.Counts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace qm
