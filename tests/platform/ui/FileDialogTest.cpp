#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

#include "services/dac/sqlite/USqliteWalVfs.h"
#include "tests/main/ProcLocks.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class FileDialogTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        dir = fs::temp_directory_path() / ("qm_file_dialog_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (lockedFd >= 0) close(lockedFd);
        sqlite3_close(db);
        fs::remove_all(dir);
        TUiTest::TearDown();
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    sqlite3* db = nullptr;
    int lockedFd = -1;
};

// The kinds of lock held in the folder, file by file (a connection's own
// passing second lock on a range may come and go).
std::vector<std::set<std::string>> LocksIn(const std::vector<std::string>& files) {
    std::vector<std::set<std::string>> locks;
    for (const auto& file : files) {
        const auto held = LocksOn(file);
        locks.emplace_back(held.begin(), held.end());
    }
    return locks;
}

TEST_F(FileDialogTest, ListingTheDatabasesFolderOpensNoneOfItsFiles) {
    // A database in use, with its log and index...
    ASSERT_EQ(sqlite3_open_v2(Path("x.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              SqliteWalVfsName()),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "pragma journal_mode=wal; create table t(x); insert into t values(1); begin; "
                               "select * from t",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // ...and a file whose name does not tell its type, with a POSIX lock that
    // any close of a descriptor of it in this process would drop.
    std::ofstream(Path("notes.qmx")) << "<?xml version=\"1.0\"?><a/>";
    lockedFd = open(Path("notes.qmx").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lockedFd, F_SETLK, &lock), 0);

    const std::vector<std::string> files = {Path("x.db"), Path("x.db-wal"), Path("x.db-shm"), Path("notes.qmx")};
    const auto before = LocksIn(files);
    ASSERT_FALSE(before[0].empty());
    ASSERT_FALSE(before[2].empty());
    ASSERT_FALSE(before[3].empty());

    for (const auto kind : {TFileDialogKind::Open, TFileDialogKind::Save, TFileDialogKind::Folder}) {
        const auto dialog =
            MakeFileDialog(kind, {"Open", "All files (*.*)|*.*", dir.string(), ""}, nullptr);
        dialog->show();
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const QModelIndex folder = model->index(QString::fromStdString(dir.string()));
        // Listed, with every entry's icon and type looked up.
        for (int i = 0; i < 100 && model->rowCount(folder) < (kind == TFileDialogKind::Folder ? 0 : 4); ++i)
            QTest::qWait(50);
        for (int row = 0; row < model->rowCount(folder); ++row) {
            model->data(model->index(row, 0, folder), Qt::DecorationRole);
            model->data(model->index(row, 2, folder), Qt::DisplayRole);
        }
        QTest::qWait(300);
        EXPECT_EQ(LocksIn(files), before) << static_cast<int>(kind);
        if (kind != TFileDialogKind::Folder) {
            EXPECT_EQ(model->rowCount(folder), 4);
            EXPECT_EQ(model->type(model->index(QString::fromStdString(Path("notes.qmx")))), "File");
        }
        dialog->reject();
    }
}

// The detail view shows a file's size, type and date whole beside its name: the dialog is as
// wide as its columns need.
TEST_F(FileDialogTest, TheDetailColumnsShowWhole) {
    std::ofstream(Path("quarterly_report_of_the_northern_region.csv")) << "x";
    for (const auto kind : {TFileDialogKind::Open, TFileDialogKind::Save}) {
        const auto dialog =
            MakeFileDialog(kind, {"Open", "CSV files (*.csv)|*.csv", Path("a.csv"), ""}, nullptr);
        dialog->show();
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible()) << "the dialog shows its details";
        QHeaderView* header = view->header();
        const QFontMetrics metrics(view->font());
        const QString date =
            QLocale().toString(QDateTime(QDate(2028, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
        EXPECT_GE(header->sectionSize(1), metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")));
        EXPECT_GE(header->sectionSize(3), metrics.horizontalAdvance(date));
        EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3), view->viewport()->width())
            << "the dialog is " << dialog->width() << " wide";
        dialog->reject();
    }
}

}  // namespace
}  // namespace qm::test
