// A disk that fills at a chosen row of a load into SQLite: SQLITE_FULL from the file
// system, injected by a file system in front of the default one. SQLite ends the open
// transaction itself; no row after it may be written outside the run's transaction, also when
// the disk has room again.
#include <gtest/gtest.h>

#include <atomic>
#include <sqlite3.h>

#include "../services/dac/SqliteShimVfs.h"
#include "DBWriterTestUtil.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

std::atomic<bool> diskFull{false};

const sqlite3_io_methods fullMethods = [] {
    using M = sqlite3_io_methods;
    sqlite3_io_methods methods = test::ForwardingMethods();
    methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return diskFull ? SQLITE_FULL : test::Forward<&M::xWrite>(f, p, n, at);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        return diskFull ? SQLITE_FULL : test::Forward<&M::xTruncate>(f, size);
    };
    return methods;
}();

void InstallFullDisk() { ASSERT_TRUE(test::InstallShimVfs(&fullMethods)); }

class WriterFullDiskTest : public SqliteDBTest {
protected:
    void SetUp() override {
        InstallFullDisk();
        SqliteDBTest::SetUp();
        Exec("CREATE TABLE t (id INTEGER, name TEXT)");
        Exec("INSERT INTO t VALUES (-1, 'old'), (-2, 'old')");
        // A small page cache: the pages of a run reach the file every few rows (the log's frames
        // in writes of some 120 KiB), as a large run's do.
        Exec("PRAGMA cache_size = 8");
    }
    void TearDown() override {
        diskFull = false;
        SqliteDBTest::TearDown();
    }

    // Rows first..last, the disk full from fullAt on and free again from freeAt on; what each
    // Write raised, by row ("" when it raised nothing). A batch running aside is waited for
    // after each row, so that it meets the disk of its rows.
    std::vector<std::string> WriteRows(TUniDBWriter& writer, int first, int last, int fullAt, int freeAt) {
        std::vector<std::string> raised;
        for (int i = first; i <= last; ++i) {
            if (i == fullAt) diskFull = true;
            if (i == freeAt) diskFull = false;
            try {
                WriteRow(writer, {std::to_string(i), std::string(200, 'n') + std::to_string(i)});
                writer.SettleRows();
                raised.emplace_back();
            } catch (const EInOutError& e) {
                raised.push_back(std::string("EInOutError: ") + e.what());
            } catch (const std::exception& e) {
                raised.push_back(e.what());
            }
        }
        return raised;
    }
};

}  // namespace

TEST_F(WriterFullDiskTest, AReplaceWritesNoRowOnceTheDatabaseEndedItsTransaction) {
    auto writer = NewWriter("t", "Replace");
    writer->BeforeWork();
    ASSERT_TRUE(writer->IsAllOrNothing());

    // The disk fills at row 2500 and has room again from row 4000 on.
    const std::vector<std::string> raised = WriteRows(*writer, 1, 6000, 2500, 4000);
    std::size_t first = 0;
    while (first < raised.size() && raised[first].empty()) ++first;
    ASSERT_LT(first, raised.size());
    EXPECT_GE(first + 1, 2500u);
    EXPECT_EQ(raised[first].rfind("EInOutError: ", 0), 0u) << raised[first];
    EXPECT_NE(raised[first].find("database or disk is full"), std::string::npos) << raised[first];
    // SQLite ended the run's transaction itself. Every later row is refused, the disk full or
    // not, and none went in on its own.
    EXPECT_FALSE(db->GetConnection().InTransaction());
    for (std::size_t i = first; i < raised.size(); ++i) EXPECT_EQ(raised[i].rfind("EInOutError: ", 0), 0u) << i;
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(writer->KeptText(), "Replace rolled back: the table keeps its 2 old rows");
    writer->AbortWork();
    writer->AfterWork();
    EXPECT_EQ(Scalar("select group_concat(id) from (select id from t order by id)"), "-2,-1");
}

TEST_F(WriterFullDiskTest, AnAppendKeepsTheBatchesCommittedBeforeTheFullDisk) {
    auto writer = NewWriter("t", "Append");
    writer->BeforeWork();
    ASSERT_EQ(writer->GetWriteMethod(), "batch_operate");
    // Batches of a thousand rows: the third holds row 2500, where the disk fills.
    const std::vector<std::string> raised = WriteRows(*writer, 1, 3000, 2500, 0);
    std::size_t first = 0;
    while (first < raised.size() && raised[first].empty()) ++first;
    ASSERT_LT(first, raised.size());
    EXPECT_EQ(raised[first].rfind("EInOutError: ", 0), 0u) << raised[first];
    // Not a retry of each row alone: the error ends the run.
    EXPECT_EQ(writer->GetFailedCount(), 0);
    diskFull = false;
    const std::int64_t before = writer->GetRolledBackCount();
    writer->AbortWork();
    writer->AfterWork();
    EXPECT_EQ(Count(), 2 + 2000);
    EXPECT_EQ(Count("t", "id > 2000"), 0);
    // The rows the writer took but did not keep: the third batch up to the row that failed.
    EXPECT_EQ(writer->GetRolledBackCount() - before, static_cast<std::int64_t>(first + 1) - 2000);
}

TEST_F(WriterFullDiskTest, AnUpsertRowByRowWritesNoRowOutsideItsOwnTransaction) {
    Exec("CREATE UNIQUE INDEX t_id ON t (id)");
    auto writer = NewWriter("t", "Upsert", "id");
    writer->BeforeWork();
    ASSERT_EQ(writer->GetWriteMethod(), "one_by_one");
    const std::vector<std::string> raised = WriteRows(*writer, 1, 2600, 1500, 2000);
    std::size_t first = 0;
    while (first < raised.size() && raised[first].empty()) ++first;
    ASSERT_LT(first, raised.size());
    EXPECT_EQ(raised[first].rfind("EInOutError: ", 0), 0u) << raised[first];
    for (std::size_t i = first; i < raised.size(); ++i) EXPECT_NE(raised[i], "") << i;
    writer->AbortWork();
    writer->AfterWork();
    // The commits every thousand rows: the first thousand stay, nothing after them.
    EXPECT_EQ(Count("t", "id > 0"), 1000);
}
