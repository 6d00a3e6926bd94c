#include "services/dac/sqlite/USqliteProvider.h"
#include "services/dac/sqlite/USqliteWalVfs.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <thread>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UDacSqlText.h"

namespace qm {

namespace {

std::atomic<int> walCheckpointPages{SqliteWalCheckpointPagesDefault};

// Virtual machine steps between two looks at an interrupt: a look is one atomic read.
constexpr int kInterruptCheckSteps = 1000;

std::string Upper(std::string_view s) {
    return UUtf8::AsciiUpper(s);
}

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// "VARCHAR(40)" -> base "VARCHAR", numbers {40}.
struct TDeclaredType {
    std::string Base;
    std::vector<std::int64_t> Numbers;
};

TDeclaredType ParseDeclaredType(std::string_view decl) {
    TDeclaredType t;
    const std::size_t open = decl.find('(');
    std::string_view base = decl.substr(0, open);
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    while (!base.empty() && base.front() == ' ') base.remove_prefix(1);
    t.Base = std::string(base);
    if (open == std::string_view::npos) return t;
    std::size_t i = open + 1;
    while (i < decl.size() && decl[i] != ')') {
        while (i < decl.size() && (decl[i] == ' ' || decl[i] == ',')) ++i;
        std::int64_t n = 0;
        const auto r = std::from_chars(decl.data() + i, decl.data() + decl.size(), n);
        if (r.ec != std::errc()) break;
        t.Numbers.push_back(n);
        i = r.ptr - decl.data();
    }
    return t;
}

bool IsNumericBase(const std::string& upper) {
    return Has(upper, "INT") || Has(upper, "DEC") || Has(upper, "NUM") || Has(upper, "REAL") ||
           Has(upper, "FLOA") || Has(upper, "DOUB");
}

TFieldType TypeOfValue(int sqliteType) {
    switch (sqliteType) {
        case SQLITE_INTEGER: return ftLargeint;
        case SQLITE_FLOAT: return ftFloat;
        case SQLITE_BLOB: return ftBlob;
        default: return ftString;
    }
}

class TSqliteSession;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a wait for another connection's lock and a long statement look at: the session's own
// interrupt, the stop of the work (UCancel), and how long they have waited or run.
struct TSqliteWaits {
    std::int64_t BusyTimeoutMs = 5000;  // PRAGMA busy_timeout, as SQLite's own handler keeps it
    std::int64_t BusySinceMs = 0;       // the wait for a lock began
    std::int64_t StepSinceMs = 0;       // the statement's current step began
    bool EndedByStop = false;           // the current step's wait or run was ended by a stop
};

// Raises the error the connection reports for rc. A statement whose lock wait or long run the
// stop of the work ended (UCancel; not the session's own interrupt) is EAbort. A fault of the
// file itself (a full disk, an I/O error, no memory, a damaged or read-only file) is
// EInOutError: no later row can be written either, and after a full disk, an I/O error or no
// memory SQLite may have ended the open transaction itself.
[[noreturn]] void RaiseError(int rc, const std::string& message, const TSqliteWaits* waits = nullptr) {
    const int primary = rc & 0xFF;
    if ((primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY) && waits && waits->EndedByStop) throw EAbort();
    switch (primary) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY: throw EInOutError(message);
        default: break;
    }
    throw Exception(message);
}

// A statement that runs this long after a stop was asked for is broken off; shorter ones (a batch
// of rows, a commit) end as they would have.
constexpr std::int64_t kStopLongStatementMs = 100;

class TSqliteStatement : public TDacStatement {
public:
    TSqliteStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& paramNames,
                     TSqliteWaits* waits = nullptr);
    ~TSqliteStatement() override {
        sqlite3_finalize(stmt_);
        sqlite3_finalize(rowsStmt_);
        sqlite3_finalize(savepoint_);
        sqlite3_finalize(release_);
    }

    void Execute(const TDacParamSource& params, std::size_t rows) override;
    bool HasResultSet() const override { return resultSet_; }
    const std::vector<TFieldDef>& Columns() const override { return columns_; }
    bool Fetch(std::vector<TValue>& row) override;
    std::int64_t RowsAffected() const override { return rowsAffected_; }
    void SetFetchRows(int) override {}
    void CloseCursor() override;

private:
    [[noreturn]] void Fail(sqlite3_stmt* statement);
    void BindValue(sqlite3_stmt* statement, int index, const TDacParamSource& params, std::size_t param,
                   std::size_t row);
    void Bind(const TDacParamSource& params, std::size_t row);
    // Rows first.. of the array into the statement of several rows.
    void BindRows(const TDacParamSource& params, std::size_t first);
    // The insert of several rows, prepared at its first use; nullptr when the statement is no
    // plain insert or SQLite refuses it.
    sqlite3_stmt* RowsStatement();
    // One step; true when it gave a row.
    bool Step(sqlite3_stmt* statement);
    void DescribeColumns();
    void ReadRow(std::vector<TValue>& row);
    std::int64_t RunToEnd(sqlite3_stmt* statement);
    // Runs one of the array's savepoint statements, prepared at its first use:
    // an array per batch would otherwise parse them a thousand times a load.
    void RunArrayStatement(sqlite3_stmt*& statement, const char* sql);

    sqlite3* db_;
    TSqliteWaits* waits_;
    // "PRAGMA busy_timeout = N": the session's own lock wait takes N, SQLite's is left alone.
    std::int64_t busyTimeout_ = -1;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3_stmt* savepoint_ = nullptr;
    sqlite3_stmt* release_ = nullptr;
    std::vector<std::pair<int, std::size_t>> binds_;  // statement index -> parameter
    // A plain insert: its text before the values list, and the parameter of each value (npos
    // for one that nothing binds).
    std::string insertPrefix_;
    std::vector<std::size_t> tupleParams_;
    sqlite3_stmt* rowsStmt_ = nullptr;
    std::size_t rowsPerStmt_ = 0;
    bool rowsTried_ = false;
    std::vector<TFieldDef> columns_;
    bool resultSet_ = false;
    bool pendingRow_ = false;  // the first row, stepped to by Execute
    bool done_ = true;
    std::int64_t rowsAffected_ = 0;
};

// Runs the statements; with firstValue, the first value of the first row they give goes there.
void Exec(sqlite3* db, const char* sql, const TSqliteWaits* waits = nullptr, std::string* firstValue = nullptr) {
    char* error = nullptr;
    const auto keep = [](void* out, int columns, char** values, char**) {
        auto* text = static_cast<std::string*>(out);
        if (text->empty() && columns > 0 && values[0]) *text = values[0];
        return 0;
    };
    if (const int rc = sqlite3_exec(db, sql, firstValue ? +keep : nullptr, firstValue, &error); rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        RaiseError(sqlite3_extended_errcode(db) != SQLITE_OK ? sqlite3_extended_errcode(db) : rc, message, waits);
    }
}

// The step that starts now: its time is counted from here, and no stop has ended it yet.
void StartStep(TSqliteWaits* waits) {
    if (!waits) return;
    waits->StepSinceMs = NowMs();
    waits->EndedByStop = false;
}

// "PRAGMA busy_timeout = N" (any case and spacing, an optional ";"): N; else -1.
std::int64_t BusyTimeoutPragma(std::string_view sql) {
    std::string text;
    for (const char c : sql)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
    while (!text.empty() && text.back() == ';') text.pop_back();
    const std::string prefix = "PRAGMABUSY_TIMEOUT=";
    if (text.size() <= prefix.size() || Upper(text.substr(0, prefix.size())) != prefix) return -1;
    std::int64_t ms = -1;
    const char* first = text.data() + prefix.size();
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), ms);
    return ec == std::errc() && end == text.data() + text.size() && ms >= 0 ? ms : -1;
}

// Rows an array insert puts into one statement: each statement's own start and end cost
// as much as several rows.
constexpr int kRowsPerInsert = 32;

TSqliteStatement::TSqliteStatement(sqlite3* db, const std::string& sql,
                                   const std::vector<std::string>& paramNames, TSqliteWaits* waits)
    : db_(db), waits_(waits) {
    // The session's lock wait looks at the stop; SQLite's own, which the pragma would put back,
    // sleeps its time out.
    if (waits_ && (busyTimeout_ = BusyTimeoutPragma(sql)) >= 0) {
        const std::string same = "SELECT " + std::to_string(busyTimeout_) + " AS timeout";
        if (sqlite3_prepare_v2(db_, same.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            RaiseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        return;
    }
    // Reading the schema may wait for another connection's lock too.
    StartStep(waits_);
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        RaiseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), waits_);
    if (!stmt_) return;  // nothing but blanks and comments
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        if (!name || !*name) continue;
        for (std::size_t p = 0; p < paramNames.size(); ++p)
            if (SameText(paramNames[p], name + 1)) binds_.emplace_back(i, p);
    }
    // The rows of an array then go into one statement several at a time, as they would one by one.
    if (const std::optional<UDacSqlText::TInsertValues> tuple = UDacSqlText::PlainInsertValues(sql)) {
        for (const std::string& token : tuple->Params) {
            const int index = sqlite3_bind_parameter_index(stmt_, token.c_str());
            std::size_t param = std::string::npos;
            for (const auto& [i, p] : binds_)
                if (i == index) param = p;
            tupleParams_.push_back(param);
        }
        insertPrefix_ = sql.substr(0, tuple->Open);
    }
}

void TSqliteStatement::Fail(sqlite3_stmt* statement) {
    const std::string message = sqlite3_errmsg(db_);
    const int rc = sqlite3_extended_errcode(db_);
    sqlite3_reset(statement);
    done_ = true;
    RaiseError(rc, message, waits_);
}

void TSqliteStatement::BindValue(sqlite3_stmt* statement, int index, const TDacParamSource& params,
                                 std::size_t param, std::size_t row) {
    const TValue& v = params.Value(param, row);
    int rc = SQLITE_OK;
    switch (v.Kind()) {
        case TValueKind::Null: rc = sqlite3_bind_null(statement, index); break;
        case TValueKind::Boolean: rc = sqlite3_bind_int(statement, index, v.AsBoolean() ? 1 : 0); break;
        case TValueKind::Integer: rc = sqlite3_bind_int64(statement, index, v.AsInteger()); break;
        case TValueKind::Float: rc = sqlite3_bind_double(statement, index, v.AsFloat()); break;
        case TValueKind::Text: {
            // The value, or the bytes a parameter holds a view of, outlive the step that reads it.
            const std::string_view text = params.Text(param, row);
            rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case TValueKind::DateTime: {
            const std::string text = DateTimeToIsoText(v.AsDateTime());
            rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case TValueKind::Bytes:
            rc = v.AsBytes().empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                     : sqlite3_bind_blob64(statement, index, v.AsBytes().data(),
                                                           v.AsBytes().size(), SQLITE_STATIC);
            break;
    }
    if (rc != SQLITE_OK) Fail(statement);
}

void TSqliteStatement::Bind(const TDacParamSource& params, std::size_t row) {
    for (const auto& [index, param] : binds_) BindValue(stmt_, index, params, param, row);
}

void TSqliteStatement::BindRows(const TDacParamSource& params, std::size_t first) {
    const std::size_t width = tupleParams_.size();
    for (std::size_t r = 0; r < rowsPerStmt_; ++r)
        for (std::size_t j = 0; j < width; ++j)
            if (tupleParams_[j] != std::string::npos)
                BindValue(rowsStmt_, static_cast<int>(r * width + j + 1), params, tupleParams_[j], first + r);
}

sqlite3_stmt* TSqliteStatement::RowsStatement() {
    if (rowsTried_) return rowsStmt_;
    rowsTried_ = true;
    const std::size_t width = tupleParams_.size();
    if (width == 0) return nullptr;
    const auto limit = static_cast<std::size_t>(std::max(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1), 0));
    const std::size_t rows = std::min<std::size_t>(kRowsPerInsert, limit / width);
    if (rows < 2) return nullptr;
    std::string tuple = "(";
    for (std::size_t j = 0; j < width; ++j) tuple += j ? ",?" : "?";
    tuple += ')';
    std::string sql = insertPrefix_;
    for (std::size_t r = 0; r < rows; ++r) (sql += r ? "," : "") += tuple;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &rowsStmt_, nullptr) != SQLITE_OK ||
        !rowsStmt_ || static_cast<std::size_t>(sqlite3_bind_parameter_count(rowsStmt_)) != rows * width) {
        sqlite3_finalize(rowsStmt_);
        rowsStmt_ = nullptr;
        return nullptr;
    }
    rowsPerStmt_ = rows;
    return rowsStmt_;
}

bool TSqliteStatement::Step(sqlite3_stmt* statement) {
    StartStep(waits_);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(statement);
    done_ = true;
    return false;
}

std::int64_t TSqliteStatement::RunToEnd(sqlite3_stmt* statement) {
    const int before = sqlite3_total_changes(db_);
    done_ = false;
    while (Step(statement)) {
    }
    // sqlite3_changes keeps the count of the last change for statements that change nothing.
    const std::int64_t changed = sqlite3_total_changes(db_) != before ? sqlite3_changes(db_) : 0;
    sqlite3_reset(statement);
    return changed;
}

void TSqliteStatement::Execute(const TDacParamSource& params, std::size_t rows) {
    CloseCursor();
    rowsAffected_ = 0;
    if (!stmt_ || rows == 0) return;
    if (busyTimeout_ >= 0) waits_->BusyTimeoutMs = busyTimeout_;
    if (rows == 1) {
        Bind(params, 0);
        if (sqlite3_column_count(stmt_) > 0) {
            done_ = false;
            pendingRow_ = Step(stmt_);
            resultSet_ = true;
            DescribeColumns();
        } else {
            rowsAffected_ = RunToEnd(stmt_);
        }
        return;
    }
    // One savepoint around the array: a transaction of its own, or a nested
    // one inside the caller's, so that a failed row leaves no row behind.
    RunArrayStatement(savepoint_, "SAVEPOINT qm_array");
    try {
        std::size_t r = 0;
        if (!tupleParams_.empty() && RowsStatement()) {
            for (; r + rowsPerStmt_ <= rows; r += rowsPerStmt_) {
                BindRows(params, r);
                rowsAffected_ += RunToEnd(rowsStmt_);
            }
        }
        for (; r < rows; ++r) {
            Bind(params, r);
            rowsAffected_ += RunToEnd(stmt_);
        }
        RunArrayStatement(release_, "RELEASE qm_array");
    } catch (...) {
        sqlite3_reset(stmt_);
        if (rowsStmt_) sqlite3_reset(rowsStmt_);
        try {
            Exec(db_, "ROLLBACK TO qm_array");
            Exec(db_, "RELEASE qm_array");
        } catch (const Exception&) {
            // The first error is the one to report.
        }
        rowsAffected_ = 0;
        throw;
    }
}

void TSqliteStatement::RunArrayStatement(sqlite3_stmt*& statement, const char* sql) {
    if (!statement && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
        RaiseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    StartStep(waits_);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        const int rc = sqlite3_extended_errcode(db_);
        sqlite3_reset(statement);
        RaiseError(rc, message, waits_);
    }
    sqlite3_reset(statement);
}

void TSqliteStatement::DescribeColumns() {
    columns_.clear();
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        TFieldDef def;
        const char* name = sqlite3_column_name(stmt_, i);
        def.Name = name ? name : "";
        const char* decl = sqlite3_column_decltype(stmt_, i);
        if (decl && *decl) {
            def.DataType = SqliteFieldType(decl);
            const TDeclaredType t = ParseDeclaredType(decl);
            if (!t.Numbers.empty() && !IsNumericBase(Upper(t.Base))) def.Size = t.Numbers[0];
        } else {
            // An expression or an untyped column: the first value tells.
            def.DataType = pendingRow_ ? TypeOfValue(sqlite3_column_type(stmt_, i)) : ftString;
        }
        columns_.push_back(std::move(def));
    }
}

void TSqliteStatement::ReadRow(std::vector<TValue>& row) {
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const TFieldType type = columns_[i].DataType;
        // The column's value once, then its parts: each sqlite3_column_ call looks the
        // column up and checks the connection's error state again.
        sqlite3_value* value = sqlite3_column_value(stmt_, static_cast<int>(i));
        switch (sqlite3_value_type(value)) {
            case SQLITE_NULL: row[i] = TValue(); break;
            case SQLITE_INTEGER: {
                const std::int64_t v = sqlite3_value_int64(value);
                // In place: the row buffer holds a value of the same kind from two rows back.
                if (type == ftBoolean)
                    row[i] = TValue::Boolean(v != 0);
                else
                    row[i].SetInteger(v);
                break;
            }
            case SQLITE_FLOAT: row[i].SetFloat(sqlite3_value_double(value)); break;
            case SQLITE_BLOB: {
                const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
                row[i] = TValue::Bytes(TBytes(data, data + sqlite3_value_bytes(value)));
                break;
            }
            default: {
                const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
                if (!data && sqlite3_errcode(db_) == SQLITE_NOMEM) throw std::bad_alloc();
                const std::string_view text(data, static_cast<std::size_t>(sqlite3_value_bytes(value)));
                TDateTime d;
                // SQLite keeps dates as text; a date column gives them as dates.
                if (UDBUtil::IsDateTimeFieldType(type) &&
                    (TryParseDateTimeText(text, d) ||
                     (type == ftTime && TryParseDateTimeText("1899-12-30 " + std::string(text), d))))
                    row[i].SetDateTime(d);
                else
                    row[i].SetText(text);
            }
        }
    }
}

bool TSqliteStatement::Fetch(std::vector<TValue>& row) {
    if (!resultSet_) return false;
    if (pendingRow_) {
        pendingRow_ = false;
    } else if (done_ || !Step(stmt_)) {
        return false;
    }
    ReadRow(row);
    return true;
}

void TSqliteStatement::CloseCursor() {
    if (stmt_) sqlite3_reset(stmt_);
    resultSet_ = false;
    pendingRow_ = false;
    done_ = true;
}

// Copies a WAL database's log back into its file on a thread and connection of
// its own, so that a load's commits do not wait for the copy. The writer's
// connection calls Committed after each commit (its WAL hook, which replaces
// SQLite's own auto-checkpoint). The log restarts from its beginning only when
// a write transaction begins on a fully copied log, which a concurrent copy
// never leaves behind: passes repeat while the commits add much, then the
// writer copies the few frames left itself. Once the log is twice the
// threshold the writer waits for the running pass, which bounds the log.
class TSqliteCheckpointer {
public:
    TSqliteCheckpointer(std::string file, int pages) : file_(std::move(file)), pages_(pages) {}
    ~TSqliteCheckpointer() { Stop(); }

    static int Hook(void* self, sqlite3* db, const char* schema, int pages) noexcept {
        try {
            static_cast<TSqliteCheckpointer*>(self)->Committed(db, schema, pages);
        } catch (...) {
            // No thread to be had: the commit copies the log itself, as SQLite would.
            sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        return SQLITE_OK;  // the commit stands whatever the checkpoint does
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            if (db_) sqlite3_interrupt(db_);
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    enum class TState { Idle, Requested, Done };

    void Committed(sqlite3* db, const char* schema, int pages) {
        if (pages < pages_) return;
        if (std::string_view(schema) != "main") {
            // An attached database: as SQLite's own auto-checkpoint would.
            sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return;
        }
        std::unique_lock lock(mutex_);
        // A log restarted since the last pass starts over.
        if (state_ == TState::Idle || (state_ == TState::Done && pages < requested_)) {
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
            state_ = TState::Requested;
            requested_ = pages;
            lock.unlock();
            wake_.notify_all();
            return;
        }
        if (state_ == TState::Requested) {
            if (pages < 2 * pages_) return;
            done_.wait(lock, [this] { return state_ != TState::Requested; });
        }
        // Another pass for what came meanwhile, unless it is little or the
        // writer outruns the checkpointer.
        if (pages - copied_ > pages_ / 16 && pages < 2 * pages_) {
            state_ = TState::Requested;
            requested_ = pages;
            lock.unlock();
            wake_.notify_all();
            return;
        }
        state_ = TState::Idle;
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || state_ == TState::Requested; });
            if (stop_) break;
            lock.unlock();
            const int copied = Checkpoint();
            lock.lock();
            copied_ = copied;
            state_ = TState::Done;
            done_.notify_all();
        }
        state_ = TState::Done;
        done_.notify_all();
    }

    // The frames of the log now in the file. A failed copy loses nothing:
    // the frames stay in the log for the next one. The connection lives for
    // one pass only, so that between passes the file is as the session left
    // it (its journal mode can change, its close removes the log).
    int Checkpoint() {
        sqlite3* db = nullptr;
        // A connection finds the file's log at its first read, not before. No
        // busy wait: a file locked for the session alone fails the pass at
        // once, and the writer copies the log itself.
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, SqliteWalVfsName()) !=
                SQLITE_OK ||
            sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return 0;
        }
        bool run = false;
        {
            std::lock_guard lock(mutex_);
            run = !stop_;
            if (run) db_ = db;  // for Stop to interrupt
        }
        int frames = 0, copied = 0;
        const int rc = run ? sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied)
                           : SQLITE_INTERRUPT;
        if (rc == SQLITE_OK && copied > 0) SyncFile(db);
        {
            std::lock_guard lock(mutex_);
            db_ = nullptr;
        }
        sqlite3_close_v2(db);
        return rc == SQLITE_OK ? std::max(copied, 0) : 0;
    }

    // SQLite syncs the file only when a copy takes the whole log, which is
    // mostly the writer's: left to it, that sync waits on the writer's thread
    // for every page the passes wrote since. Synced here, a pass's pages
    // leave it little. Through SQLite's own handle: closing a descriptor of
    // our own would drop the process's locks on the file. A failed sync loses
    // nothing, the complete copy syncs again.
    static void SyncFile(sqlite3* db) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
            file->pMethods)
            file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    }

    const std::string file_;
    const int pages_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    TState state_ = TState::Idle;
    int requested_ = 0;  // the log's frames when the last pass was asked for
    int copied_ = 0;     // of them in the file after it
    bool stop_ = false;
    sqlite3* db_ = nullptr;  // the checkpointer's own while a pass runs
    std::thread thread_;
};

class TSqliteSession : public TDacSession {
public:
    explicit TSqliteSession(const TDacConnectParams& params);
    ~TSqliteSession() override {
        checkpointer_.reset();
        sqlite3_close_v2(db_);
    }

    std::unique_ptr<TDacStatement> Prepare(const std::string& sql,
                                           const std::vector<std::string>& paramNames) override {
        return std::make_unique<TSqliteStatement>(db_, sql, paramNames, &waits_);
    }
    void StartTransaction() override { Run("BEGIN"); }
    void Commit() override { Run("COMMIT"); }
    void Rollback() override { Run("ROLLBACK"); }
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    // A connection serves one thread at a time, any thread, unless SQLite was built without them.
    bool RunsOnAnyThread() const override { return sqlite3_threadsafe() != 0; }
    std::string ServerVersion() override { return sqlite3_libversion(); }

protected:
    // SQLite's own break, made for another thread: the statement fails with "interrupted".
    void BreakCall() override { sqlite3_interrupt(db_); }

public:
    TDacRows MetaData(const std::string& kind, const TStringList& restrictions) override;
    std::optional<TDacTableKey> TableKey(const std::string& schema, const std::string& table) override;

private:
    // Waits while another connection holds the lock, up to the busy timeout, in short steps
    // that look at the stop (UCancel) and the session's interrupt: 0 ends the wait (busy).
    int Busy(int count);
    void Run(const char* sql) {
        StartStep(&waits_);
        Exec(db_, sql, &waits_);
    }
    // Breaks off a statement after an interrupt, or one that runs long after a stop.
    bool ShouldBreak();

    // Every row of a statement with text parameters ?1, ?2, ...
    std::vector<std::vector<TValue>> Rows(const std::string& sql, const std::vector<std::string>& args = {});
    // The schema's canonical name; empty when it does not exist.
    std::string FindSchema(const std::string& name);
    // (name, "TABLE"/"VIEW") of the schema's tables and views.
    std::vector<std::pair<std::string, std::string>> Tables(const std::string& schema,
                                                            const std::string& name, const std::string& type);

    sqlite3* db_ = nullptr;
    TSqliteWaits waits_;
    std::unique_ptr<TSqliteCheckpointer> checkpointer_;
};

int TSqliteSession::Busy(int count) {
    const std::int64_t now = NowMs();
    if (count == 0) waits_.BusySinceMs = now;
    if (Interrupted()) return 0;
    if (UCancel::Requested()) {
        waits_.EndedByStop = true;
        return 0;
    }
    const std::int64_t left = waits_.BusyTimeoutMs - (now - waits_.BusySinceMs);
    if (left <= 0) return 0;
    // Short steps at first, then longer, as SQLite's own handler takes them; the sleep itself
    // looks at the stop every few milliseconds.
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int step = count < 10 ? steps[count] : 50;
    UCancel::SleepUnlessStopped(static_cast<int>(std::min<std::int64_t>(step, left)));
    return 1;
}

bool TSqliteSession::ShouldBreak() {
    if (Interrupted()) return true;
    if (!UCancel::Requested() || NowMs() - waits_.StepSinceMs < kStopLongStatementMs) return false;
    waits_.EndedByStop = true;
    return true;
}

TSqliteSession::TSqliteSession(const TDacConnectParams& params) {
    if (params.Database.empty()) throw Exception("The SQLite database file is not set");
    // A connection is used by one thread at a time: the library's own locks
    // around every call would only cost time (a load makes millions of calls).
    static const bool unlocked = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused, harmlessly, once the library runs
        return true;
    }();
    (void)unlocked;
    const int rc = sqlite3_open_v2(params.Database.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   SqliteWalVfsName());
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        throw Exception(message);
    }
    try {
        // Another process writing the file makes us wait a little, not fail at once; a stop ends
        // the wait.
        sqlite3_busy_handler(
            db_, [](void* session, int count) { return static_cast<TSqliteSession*>(session)->Busy(count); }, this);
        // A statement that starts after an interrupt fails too ("interrupted"), however
        // close behind the interrupt it came; so does one that runs long after a stop.
        sqlite3_progress_handler(
            db_, kInterruptCheckSteps,
            [](void* session) { return static_cast<TSqliteSession*>(session)->ShouldBreak() ? 1 : 0; }, this);
        // The mode the database is in afterwards: a memory database keeps its own.
        std::string journalMode;
        Exec(db_, "PRAGMA journal_mode=WAL", nullptr, &journalMode);
        Exec(db_, "PRAGMA synchronous=NORMAL");
        // Each checkpoint flushes the log to disk: a load that commits every
        // batch waits for few of them with 16 MiB logs, and its close copies
        // back and flushes at most that much.
        const int pages = walCheckpointPages.load();
        Exec(db_, ("PRAGMA wal_autocheckpoint=" + std::to_string(pages)).c_str());
        const char* file = sqlite3_db_filename(db_, "main");
        if (pages > 0 && file && *file && !sqlite3_db_readonly(db_, "main") && journalMode == "wal") {
            checkpointer_ = std::make_unique<TSqliteCheckpointer>(file, pages);
            sqlite3_wal_hook(db_, &TSqliteCheckpointer::Hook, checkpointer_.get());
        }
    } catch (...) {
        sqlite3_close_v2(db_);
        throw;
    }
}

std::vector<std::vector<TValue>> TSqliteSession::Rows(const std::string& sql,
                                                      const std::vector<std::string>& args) {
    TDacTextParams params;
    std::vector<std::string> names;
    for (const std::string& a : args) {
        params.Values.push_back(TValue::Text(a));
        names.push_back(std::to_string(names.size() + 1));
    }
    TSqliteStatement st(db_, sql, names, &waits_);
    st.Execute(params, 1);
    std::vector<std::vector<TValue>> rows;
    std::vector<TValue> row;
    while (st.Fetch(row)) rows.push_back(row);
    return rows;
}

std::string TSqliteSession::FindSchema(const std::string& name) {
    if (name.empty()) return "main";
    for (const auto& row : Rows("PRAGMA database_list"))
        if (SameText(row[1].ToString(), name)) return row[1].ToString();
    return {};
}

std::vector<std::pair<std::string, std::string>> TSqliteSession::Tables(const std::string& schema,
                                                                        const std::string& name,
                                                                        const std::string& type) {
    std::string sql = "SELECT name, upper(type) FROM " + UDacSqlText::QuoteIdent(schema) + "." +
                      (SameText(schema, "temp") ? "sqlite_temp_master" : "sqlite_master") +
                      " WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    std::vector<std::string> args;
    if (!name.empty()) {
        args.push_back(name);
        sql += " AND name = ?" + std::to_string(args.size()) + " COLLATE NOCASE";
    }
    if (!type.empty()) {
        args.push_back(type);
        sql += " AND upper(type) = upper(?" + std::to_string(args.size()) + ")";
    }
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& row : Rows(sql + " ORDER BY name", args))
        tables.emplace_back(row[0].ToString(), row[1].ToString());
    return tables;
}

TDacRows TSqliteSession::MetaData(const std::string& kind, const TStringList& restrictions) {
    CheckMetaDataRequest(kind, restrictions);
    TDacRows result;
    result.Columns = MetaDataColumns(kind);
    const std::string k = Upper(kind);
    // The catalog is the database file itself: TABLE_CATALOG narrows nothing.
    const std::string schema = FindSchema(restrictions.Values("TABLE_SCHEMA"));
    if (schema.empty()) return result;
    const TValue schemaValue = TValue::Text(schema);
    const auto tables = Tables(schema, restrictions.Values("TABLE_NAME"),
                               k == "TABLES" ? restrictions.Values("TABLE_TYPE") : std::string());
    const std::string column = restrictions.Values("COLUMN_NAME");
    const std::string index = restrictions.Values("INDEX_NAME");
    for (const auto& [table, type] : tables) {
        const TValue tableValue = TValue::Text(table);
        if (k == "TABLES") {
            result.Rows.push_back({TValue(), schemaValue, tableValue, TValue::Text(type)});
            continue;
        }
        if (k == "COLUMNS") {
            for (const auto& c :
                 Rows("SELECT cid, name, type, \"notnull\", dflt_value FROM pragma_table_info(?1, ?2)",
                      {table, schema})) {
                const std::string name = c[1].ToString();
                if (!column.empty() && !SameText(name, column)) continue;
                const TDeclaredType t = ParseDeclaredType(c[2].ToString());
                TValue length, precision, scale;
                if (!t.Numbers.empty() && IsNumericBase(Upper(t.Base))) {
                    precision = TValue::Integer(t.Numbers[0]);
                    scale = TValue::Integer(t.Numbers.size() > 1 ? t.Numbers[1] : 0);
                } else if (!t.Numbers.empty()) {
                    length = TValue::Integer(t.Numbers[0]);
                }
                result.Rows.push_back({TValue(), schemaValue, tableValue, c[1],
                                       TValue::Integer(c[0].AsInteger() + 1), TValue::Text(t.Base), length,
                                       precision, scale, TValue::Integer(c[3].AsInteger() != 0 ? 0 : 1),
                                       c[4]});
            }
            continue;
        }
        for (const auto& ix :
             Rows("SELECT name, \"unique\" FROM pragma_index_list(?1, ?2) ORDER BY name", {table, schema})) {
            const std::string name = ix[0].ToString();
            if (!index.empty() && !SameText(name, index)) continue;
            if (k == "INDEXES") {
                result.Rows.push_back({TValue(), schemaValue, tableValue, TValue(), schemaValue, ix[0],
                                       TValue::Integer(ix[1].AsInteger() != 0 ? 1 : 0)});
                continue;
            }
            for (const auto& c : Rows("SELECT seqno, name, \"desc\" FROM pragma_index_xinfo(?1, ?2) WHERE "
                                      "key = 1 ORDER BY seqno",
                                      {name, schema}))
                result.Rows.push_back({TValue(), schemaValue, tableValue, TValue(), schemaValue, ix[0], c[1],
                                       TValue::Integer(c[0].AsInteger() + 1),
                                       TValue::Text(c[2].AsInteger() != 0 ? "DESC" : "ASC")});
        }
    }
    return result;
}

std::optional<TDacTableKey> TSqliteSession::TableKey(const std::string& schemaText,
                                                      const std::string& tableText) {
    const std::string schema = FindSchema(UDacSqlText::Unquote(schemaText));
    if (schema.empty()) return std::nullopt;
    const auto tables = Tables(schema, UDacSqlText::Unquote(tableText), "TABLE");
    if (tables.empty()) return std::nullopt;
    TDacTableKey key;
    std::vector<std::pair<std::int64_t, std::string>> pk;
    for (const auto& c : Rows("SELECT name, pk FROM pragma_table_info(?1, ?2) ORDER BY cid",
                              {tables[0].first, schema})) {
        key.Columns.push_back(c[0].ToString());
        if (c[1].AsInteger() > 0) pk.emplace_back(c[1].AsInteger(), c[0].ToString());
    }
    std::sort(pk.begin(), pk.end());
    for (auto& [order, name] : pk) key.Key.push_back(std::move(name));
    // A table WITHOUT ROWID always has a primary key.
    key.RowId = key.Key.empty();
    return key;
}

}  // namespace

void SetSqliteWalCheckpointPages(int pages) {
    walCheckpointPages = pages;
}

std::unique_ptr<TDacSession> CreateSqliteSession(const TDacConnectParams& params) {
    return std::make_unique<TSqliteSession>(params);
}

void RegisterSqliteProvider() {
    RegisterDacProvider("SQLite", &CreateSqliteSession);
}

TFieldType SqliteFieldType(std::string_view declaredType) {
    const std::string base = Upper(ParseDeclaredType(declaredType).Base);
    if (Has(base, "BOOL")) return ftBoolean;
    if (Has(base, "BIGINT") || base == "INT8" || Has(base, "UNSIGNED BIG")) return ftLargeint;
    if (Has(base, "SMALLINT") || Has(base, "TINYINT") || base == "INT2") return ftSmallint;
    if (Has(base, "INT")) return ftInteger;
    if (Has(base, "TIMESTAMP")) return ftTimeStamp;
    if (Has(base, "DATETIME")) return ftDateTime;
    if (base == "DATE") return ftDate;
    if (base == "TIME") return ftTime;
    if (Has(base, "CLOB")) return ftMemo;
    if (Has(base, "CHAR") || Has(base, "TEXT")) return ftString;
    if (Has(base, "BLOB") || Has(base, "BINARY")) return ftBlob;
    if (Has(base, "REAL") || Has(base, "FLOA") || Has(base, "DOUB") || Has(base, "NUM") || Has(base, "DEC"))
        return ftFloat;
    return ftString;
}

}  // namespace qm
