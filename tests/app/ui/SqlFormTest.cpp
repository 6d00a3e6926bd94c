/*
 * Drives a SQL window against a temporary SQLite file and checks the grid, the messages, the
 * dialogs and the stored data. The fixture creates table t with two rows and hands its connection
 * to the form. Statements run on a worker, so a test starts a run, handles events until Running()
 * turns false, and only then reads the window or asks the database through a query of its own.
 * Answers to dialogs, and callbacks that must act inside a modal window, are queued before the
 * call that opens it.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/ui/UDBNavigator.h"
#include "app/ui/UPanDBGrid.h"
#include "app/ui/USqlForm.h"
#include "app/ui/USqlMruList.h"
#include "app/ui/UTextViewerForm.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/UFileUtil.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

// A DB object that says it is another kind.
class TKindDBObject : public TDBObjectFactory {
public:
    // The base is built as "Sqlite" whatever the kind; only GetDBType answers with kind_. A test
    // can thus show the form "Oracle" or "Access" without having such a database.
    explicit TKindDBObject(std::string kind) : TDBObjectFactory("Sqlite"), kind_(std::move(kind)) {}
    std::string GetDBType() const override { return kind_; }

private:
    std::string kind_;
};

class SqlFormTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        RegisterDatabaseClasses();
        RegisterSqliteProvider();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests that run side by side out of each other's files.
        // Whatever an earlier run left under the same name is removed before the directory is
        // made.
        dir = std::filesystem::temp_directory_path() / ("qm_sqlform_" + std::string(info->name()) + "_" +
                                                        std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        UseDBObject(std::make_unique<TKindDBObject>("Sqlite"));
        Exec("create table t (ID integer primary key, NAME text)");
        // Expected cells and counts below rest on these two rows: (1, 'a') is grid row 0 and (2,
        // 'b') is grid row 1.
        Exec("insert into t values (1, 'a'), (2, 'b')");
        form = std::make_unique<TSqlForm>();
        form->SetDBObject(db.get());
        form->resize(800, 600);
    }
    void TearDown() override {
        TUiTest::TearDown();
        // The form goes before db because it was given db.get(), a pointer it does not own. The
        // directory goes last, after the connection to the file in it.
        form.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
    // Points the connection at t.db in the test's directory, so dir must be set first. The form is
    // not told of the new object: after a later call it needs SetDBObject again, as the old object
    // is destroyed here.
    void UseDBObject(std::unique_ptr<TDBObjectFactory> object) {
        db = std::move(object);
        db->GetConnection().Database = (dir / "t.db").string();
    }
    // Goes round the form but uses the same connection, so a table made here is there for the next
    // run.
    void Exec(const std::string& sql) {
        TUniQuery q(&db->GetConnection());
        q.SetSQL(sql);
        q.Execute();
    }
    // Gives the first field of the first row. No row at all also gives an empty string, so the
    // result cannot tell that from an empty text.
    std::string Scalar(const std::string& sql) {
        TUniQuery q(&db->GetConnection());
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }
    // Runs the text to its end. A failed assertion leaves only this helper, not the test that
    // called it, so the checks after the call still execute.
    void Run(const std::string& sql) {
        form->SetSqlText(sql);
        form->RunSql();
        ASSERT_TRUE(WaitForRun()) << "the run did not end";
    }
    // Handles events while it waits; false means the wait was given up with the run still going.
    bool WaitForRun() {
        return WaitUntil([&] { return !form->Running(); });
    }
    TPanDBGrid& Grid() { return *form->Grid(); }
    std::string Cell(int row, int column) {
        return Grid().model()->index(row, column).data().toString().toStdString();
    }
    // Empty parts are kept: a blank line is an element of its own, and an empty text gives one
    // empty line, so at(0) does not throw.
    std::vector<std::string> InfoLines() {
        std::vector<std::string> lines;
        const QStringList parts = QString::fromStdString(form->InfoText()).split(QLatin1Char('\n'));
        for (const QString& p : parts) lines.push_back(p.toStdString());
        return lines;
    }
    std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }
    void ClickCell(int row, int column) {
        // visualRect is in viewport coordinates, so the click has to go to the viewport and not to
        // the grid around it.
        const QRect rect = Grid().visualRect(Grid().model()->index(row, column));
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The text of the modal viewer the next click opens; the viewer is closed.
    std::string ViewerTextOfClick(int row, int column) {
        std::string shown = "(no viewer)";
        // Queued before the click, because a modal viewer holds ClickCell until it is closed; the
        // callback runs inside the viewer's own event loop. When no viewer is open, the marker
        // text is what comes back.
        Later([&] {
            if (auto* viewer = qobject_cast<TTextViewerForm*>(QApplication::activeModalWidget())) {
                shown = viewer->Text();
                EXPECT_EQ(viewer->windowTitle(), "Text");
                viewer->reject();
            }
        });
        ClickCell(row, column);
        return shown;
    }

    std::filesystem::path dir;
    std::unique_ptr<TDBObjectFactory> db;
    std::unique_ptr<TSqlForm> form;
};

// The pattern must cover the whole text. "[0-9.]+ second\\(s\\)" therefore refuses "2 record(s)
// 0.01 second(s)", which is how the tests below prove that no count is shown.
bool Matches(const std::string& text, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(QString::fromStdString(text)).hasMatch();
}

TEST_F(SqlFormTest, AQueryShowsItsRowsWithCountAndTime) {
    // The leading blanks and mixed case must not keep the text from being taken as a query.
    Run("  SELECT * from t");
    EXPECT_TRUE(form->GridShown());
    EXPECT_FALSE(form->InfoShown());
    EXPECT_TRUE(Matches(form->StatusText(), "2 record\\(s\\)  [0-9.]+ second\\(s\\)")) << form->StatusText();
    ASSERT_EQ(Grid().model()->rowCount(), 2);
    ASSERT_EQ(Grid().model()->columnCount(), 2);  // the hidden key is not shown
    EXPECT_EQ(Grid().model()->headerData(1, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(Cell(1, 1), "b");
    // Row headers count records from 1, so model row 1 reads "2".
    EXPECT_EQ(Grid().model()->headerData(1, Qt::Vertical).toString(), "2");
    Snapshot(form.get(), "result");
}

TEST_F(SqlFormTest, WhatRunsAndHowItIsCounted) {
    // A WITH query runs through the script and still shows its rows.
    Run("with x as (select 7 as v) select * from x");
    ASSERT_TRUE(form->GridShown());
    EXPECT_EQ(Cell(0, 0), "7");

    // " pivot" turns the count off: the status shows only the time.
    Run("select * from t where NAME <> ' pivot'");
    EXPECT_TRUE(Matches(form->StatusText(), "[0-9.]+ second\\(s\\)")) << form->StatusText();

    // A count the database refuses runs the query again without it.
    Run("select * from t;");
    // Apart from case and leading blanks, the semicolon is all that sets this text apart from the
    // counted query in the test before.
    EXPECT_TRUE(form->GridShown());
    EXPECT_TRUE(Matches(form->StatusText(), "[0-9.]+ second\\(s\\)")) << form->StatusText();
    EXPECT_EQ(Grid().model()->rowCount(), 2);

    // With a selection only the selection runs.
    form->SetSqlText("select 1 as one\nselect NAME from t where ID = 2");
    // Lines and columns count from 0: this is the whole second line, which is 31 characters long.
    // RunSql is then called directly, since Run would first set the text anew.
    form->Editor()->setSelection(1, 0, 1, 31);
    form->RunSql();
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Grid().model()->columnCount(), 1);
    EXPECT_EQ(Cell(0, 0), "b");
}

TEST_F(SqlFormTest, DefinedValuesAndMacrosAreFilledInFirst) {
    Run("DEFINE tab = t\nselect * from &&tab where ID = 2");
    // The DEFINE line is taken out and &&tab replaced by its value, so the database gets "select *
    // from t where ID = 2".
    EXPECT_TRUE(form->GridShown());
    EXPECT_EQ(Grid().model()->rowCount(), 1);

    // The answer has to be waiting before Run, as the question comes up during it. With the empty
    // value the text is "select * from t " and both rows show.
    Dialogs->AnswerText(std::nullopt);  // Cancel: the empty value
    Run("select * from t &id");
    ASSERT_EQ(Dialogs->Calls().size(), 1u);
    EXPECT_EQ(Dialogs->Calls()[0].Kind, TRecordingDialogs::TKind::Input);
    EXPECT_EQ(Dialogs->Calls()[0].Text, "Enter value for \"id\"");
    EXPECT_EQ(Grid().model()->rowCount(), 2);

    // The answer goes in as plain SQL text, not as a quoted value, so it can be a whole clause.
    Dialogs->AnswerText("where ID = 1");
    Run("select * from t &cond");
    EXPECT_EQ(Grid().model()->rowCount(), 1);
}

TEST_F(SqlFormTest, AScriptReportsAffectedRowsAsItRuns) {
    Exec("create table s (n integer)");
    // Fills s with the numbers 1 to 1005.
    Exec("with recursive c(n) as (select 1 union all select n + 1 from c where n < 1005) insert into s select n from c");
    std::vector<std::string> shown;
    auto* memo = form->findChild<QPlainTextEdit*>("memInfo");
    // Progress is overwritten by the final report, so each text of the memo is kept as it appears.
    QObject::connect(memo, &QPlainTextEdit::textChanged, [&] { shown.push_back(memo->toPlainText().toStdString()); });
    Run("update s set n = n where n <= 600;\nupdate s set n = n where n between 601 and 1000;\n"
        "update s set n = n where n > 1000;");
    // The count runs on over the statements: 600 rows, then 400 more make 1000, and the last 5
    // bring the final line to 1005.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Executing... 1000 Affected"), shown.end());
    EXPECT_TRUE(form->InfoShown());
    EXPECT_FALSE(form->GridShown());
    const std::vector<std::string> lines = InfoLines();
    ASSERT_EQ(lines.size(), 2u) << form->InfoText();
    EXPECT_EQ(lines[0], "1005 Affected");
    EXPECT_TRUE(Matches(lines[1], "[0-9.]+ seconds\\. ")) << lines[1];
    EXPECT_EQ(form->InfoColor(), QColor(Qt::black));
    Snapshot(form.get(), "messages");

    Run("update s set n = 0 where 1 = 0");
    // A statement that matches no row still reports its count.
    EXPECT_EQ(InfoLines().at(0), "0 Affected");
}

TEST_F(SqlFormTest, AFailingStatementStopsTheScriptInRed) {
    // A failing query shows its error in red, the window stays usable.
    Run("select nosuch from t");
    EXPECT_EQ(InfoLines().at(0), "no such column: nosuch");
    EXPECT_EQ(form->InfoColor(), QColor(Qt::red));
    Run("select * from t");
    EXPECT_TRUE(form->GridShown());

    Run("update t set NAME = 'x' where ID = 1;\ninsert into nosuch values (1);\nupdate t set NAME = 'y' where ID = 2;");
    // The update before the failure did take place and is reported below as "1 Affected", after
    // the error and a blank line.
    EXPECT_EQ(Scalar("select NAME from t where ID = 2"), "b");  // the third never ran
    const std::vector<std::string> lines = InfoLines();
    ASSERT_GE(lines.size(), 3u) << form->InfoText();
    EXPECT_EQ(lines[0], "no such table: nosuch");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "1 Affected");
    EXPECT_EQ(form->InfoColor(), QColor(Qt::red));
    Snapshot(form.get(), "error");
}

TEST_F(SqlFormTest, CopyingTheSelection) {
    // Shown first, so that headers and cells are laid out where the clicks below land.
    form->show();
    Run("select * from t");
    auto copy = [&] {
        form->actCopyGridExecute();
        return Clipboard();
    };
    // Five pixels into the section, to hit the header of NAME and not the border where a column is
    // resized.
    QTest::mouseClick(Grid().horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(Grid().horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(Grid().SelectOptions().Kind(), TDBGridSelectOptions::skColumn);
    EXPECT_TRUE(Grid().Model()->ColumnColored(1));
    // A copied column carries its title, and each line ends in CRLF, the last one too. Single
    // cells and rows below are copied without title or line end; the whole grid has both, with
    // tabs between fields.
    EXPECT_EQ(copy(), "NAME\r\na\r\nb\r\n");

    ClickCell(1, 1);
    EXPECT_EQ(Grid().SelectOptions().Kind(), TDBGridSelectOptions::skCell);
    EXPECT_EQ(copy(), "b");
    QTest::keyClick(&Grid(), Qt::Key_Up);  // the cell is that of the current record
    // Record numbers start at 1: the key moved the current record from grid row 1 to grid row 0.
    EXPECT_EQ(Grid().CurrentRecNo(), 1);
    EXPECT_EQ(copy(), "a");

    QTest::mouseClick(Grid().verticalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(5, Grid().verticalHeader()->sectionViewportPosition(1) + 5));
    EXPECT_EQ(Grid().SelectOptions().Kind(), TDBGridSelectOptions::skRow);
    EXPECT_EQ(copy(), "2\tb");

    // Qt has no accessor for the corner button of a table, so it is looked up by type.
    auto* corner = Grid().findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    corner->click();
    EXPECT_EQ(Grid().SelectOptions().Kind(), TDBGridSelectOptions::skAll);
    EXPECT_EQ(copy(), "ID\tNAME\r\n1\ta\r\n2\tb\r\n");
    int repaints = 0;
    // Connected after the first click, so only a repaint caused by the second one is counted.
    QObject::connect(Grid().model(), &QAbstractItemModel::dataChanged, [&] { ++repaints; });
    corner->click();  // already all: nothing changes
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(Grid().SelectOptions().Kind(), TDBGridSelectOptions::skAll);

    QApplication::clipboard()->setText("kept");
    Run("select * from t where 1 = 0");
    // With no rows there is nothing to copy, and the clipboard keeps what it had instead of being
    // emptied.
    EXPECT_EQ(copy(), "kept");
    form->hide();
}

TEST_F(SqlFormTest, RecordNumbersWidenTheIndicatorOnly) {
    QFont font = Grid().font();
    font.setPointSize(8);
    Grid().setFont(font);
    for (int n = 1; n <= 9; ++n) Grid().NoteRecordNumber(n);
    // By the formula at the end of this test one digit at 8 points needs only 1 * 8 + 11 = 19, so
    // 30 acts as a floor.
    EXPECT_EQ(Grid().IndicatorWidth(), 30);
    font.setPointSize(10);
    Grid().setFont(font);
    Grid().NoteRecordNumber(100);
    // Three digits at 10 points: 3 * 10 + 11 = 41.
    EXPECT_EQ(Grid().IndicatorWidth(), 41);
    Grid().NoteRecordNumber(1);
    EXPECT_EQ(Grid().IndicatorWidth(), 41);  // never narrower
    ProcessEvents();
    EXPECT_EQ(Grid().verticalHeader()->width(), 41);

    // Painting the numbers of a long result widens it as well.
    Exec("with recursive c(n) as (select 3 union all select n + 1 from c where n < 20000) insert into t select n, 'r' from c");
    Run("select * from t");
    form->show();
    Grid().scrollToBottom();  // fetches another screen
    // Scrolling reaches only rows already fetched, so the rest is fetched here. The limit of 200
    // ends the loop even if the model goes on offering more.
    for (int i = 0; i < 200 && Grid().model()->canFetchMore({}); ++i) {
        Grid().model()->fetchMore({});
    }
    // The bottom has moved since the first scroll. The numbers count only once painted, so events
    // must be handled before the width is read.
    Grid().scrollToBottom();
    ProcessEvents();
    ProcessEvents();
    // The last record is 20000, hence five digits. The width may be larger because it does not
    // shrink.
    EXPECT_GE(Grid().IndicatorWidth(), 5 * Grid().font().pointSize() + 11);
    // The data moved right with it: the numbers never cover the first column,
    // at the end nor back at the top.
    for (bool top : {false, true}) {
        if (top) Grid().scrollToTop();
        ProcessEvents();
        EXPECT_EQ(Grid().verticalHeader()->width(), Grid().IndicatorWidth());
        EXPECT_LE(Grid().verticalHeader()->geometry().right(), Grid().viewport()->geometry().left()) << top;
    }
    form->hide();
}

TEST_F(SqlFormTest, NullAndAnEmptyTextLookDifferent) {
    Run("select null as a, '' as b");
    const QAbstractItemModel& model = *Grid().model();
    EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), "(null)");
    EXPECT_EQ(model.data(model.index(0, 1)).toString().toStdString(), "");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    // An invalid value leaves the colour to the view; only NULL gets the grey.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    // What is edited or copied is the value itself.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString().toStdString(), "");
}

TEST_F(SqlFormTest, TheGridReadsOnlyTheRowsItShows) {
    Exec("with recursive c(n) as (select 3 union all select n + 1 from c where n < 100000) insert into t select n, 'r' from c");
    Run("select * from t");
    const int first = Grid().model()->rowCount();
    // Enough rows to fill a window, yet far from the 100000 in the table; the bounds leave room
    // for other screen and font sizes.
    EXPECT_GE(first, 50);
    EXPECT_LT(first, 1000);
    // The query has read no row beyond those the model offers. The full total in the status
    // therefore comes from a count and not from reading the result.
    EXPECT_EQ(form->Query().RowsRead(), first);
    EXPECT_TRUE(Matches(form->StatusText(), "100000 record\\(s\\)  [0-9.]+ second\\(s\\)")) << form->StatusText();
    Grid().model()->fetchMore({});
    EXPECT_GT(Grid().model()->rowCount(), first);
}

TEST_F(SqlFormTest, LongAndBinaryCellsOpenTheViewer) {
    Exec("create table c (x clob, b blob, s text)");
    Exec("insert into c values ('a long text', x'00FF10', 'plain')");
    Run("select * from c");
    form->show();
    EXPECT_EQ(ViewerTextOfClick(0, 0), "a long text");
    // Bytes are shown as two upper-case hex digits each, and the leading zero byte does not cut
    // the text short.
    EXPECT_EQ(ViewerTextOfClick(0, 1), "00FF10");
    // The text column opens nothing, unlike the clob and the blob beside it.
    EXPECT_EQ(ViewerTextOfClick(0, 2), "(no viewer)");
    form->hide();
}

TEST_F(SqlFormTest, EditedRowsArePostedThroughTheNavigator) {
    Run("select * from t");
    auto* navigator = form->findChild<TDBNavigator*>("dbnvgr1");
    ASSERT_NE(navigator, nullptr);
    EXPECT_TRUE(navigator->Button(TNavigateBtn::nbEdit)->isEnabled());
    // An opened query is only being browsed; paste raises this error instead of starting an edit
    // by itself.
    EXPECT_EQ(RaisedText([&] { form->actPasteGridExecute(); }), "Dataset not in edit or insert mode");

    const std::string hostile = "'); drop table t; --";
    // Setting a cell starts the edit without the Edit button, which is why Post is enabled next.
    // The quote in the value would end a literal if it were put into the SQL text; reading the
    // same string back shows it was stored as data.
    ASSERT_TRUE(Grid().model()->setData(Grid().model()->index(0, 1), QString::fromStdString(hostile), Qt::EditRole));
    EXPECT_TRUE(navigator->Button(TNavigateBtn::nbPost)->isEnabled());
    navigator->BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(Scalar("select NAME from t where ID = 1"), hostile);

    // Paste goes into the current field while editing.
    navigator->BtnClick(TNavigateBtn::nbEdit);
    QApplication::clipboard()->setText("pasted");
    // The current index decides which field the paste fills, so it is set before the paste.
    Grid().setCurrentIndex(Grid().model()->index(0, 1));
    form->actPasteGridExecute();
    navigator->BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(Scalar("select NAME from t where ID = 1"), "pasted");

    // A join is read-only.
    Run("select t.ID, u.NAME from t, t u where t.ID = u.ID");
    EXPECT_FALSE(navigator->Button(TNavigateBtn::nbEdit)->isEnabled());
    EXPECT_FALSE(navigator->Button(TNavigateBtn::nbInsert)->isEnabled());
    // The cells agree with the navigator: a disabled Edit button alone would still let a user type
    // into the grid.
    EXPECT_FALSE(Grid().model()->flags(Grid().model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(SqlFormTest, ARowTheDatabaseRefusesShowsRedAndChangesNothing) {
    Exec("create table k (ID integer primary key, NAME text not null)");
    Exec("insert into k values (1, 'a')");
    Run("select * from k");
    auto* navigator = form->findChild<TDBNavigator*>("dbnvgr1");
    Grid().model()->setData(Grid().model()->index(0, 1), QString(), Qt::EditRole);  // NULL
    navigator->BtnClick(TNavigateBtn::nbPost);
    // An empty text would satisfy NOT NULL, so the refusal also proves that the null string was
    // posted as NULL.
    EXPECT_EQ(Scalar("select NAME from k"), "a");
    EXPECT_NE(form->InfoText().find("NOT NULL constraint failed"), std::string::npos) << form->InfoText();
    EXPECT_EQ(form->InfoColor(), QColor(Qt::red));
    // The error appears beside the rows; unlike a failed query, a failed post does not take the
    // grid away.
    EXPECT_TRUE(form->GridShown());
}

TEST_F(SqlFormTest, SavingAndLoadingFiles) {
    form->SetSqlText("");
    form->tbSaveClick();
    EXPECT_TRUE(Dialogs->Calls().empty());  // nothing to save: no dialog

    const std::string saved = (dir / "q.sql").string();
    form->SetSqlText("select 'café' from t");
    // Stands for the file name chosen in the save dialog, so it must be queued before the click.
    Dialogs->AnswerText(saved);
    form->tbSaveClick();
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Sql File \"" + saved + "\" Saved"});
    // The bytes are the UTF-8 text alone, with no byte-order mark in front and no line end added.
    EXPECT_EQ(UFileUtil::ReadFileBytes(saved), "select 'café' from t");
    EXPECT_EQ(form->MruList().Files().front(), saved);

    // Loading: byte-order mark, else UTF-8, else the legacy code page.
    const std::pair<std::string, std::string> files[] = {
        {std::string("select 'caf\xE9'", 13), "select 'café'"},
        {"\xEF\xBB\xBFselect 1", "select 1"},
        {std::string("\xFF\xFEs\0e\0l\0", 8), "sel"},
    };
    // The byte E9 followed by a quote is not valid UTF-8, so the first file falls through to the
    // legacy code page. The other two start with the marks of UTF-8 and little-endian UTF-16,
    // which must not show up in the editor. Lengths are spelled out where needed because the zero
    // bytes would otherwise end the literal.
    for (const auto& [bytes, text] : files) {
        const std::string file = (dir / "in.sql").string();
        std::ofstream(file, std::ios::binary) << bytes;
        Dialogs->AnswerText(file);
        form->tbLoadClick();
        EXPECT_EQ(form->SqlText(), text);
        EXPECT_EQ(form->MruList().Files().front(), file);
    }
}

TEST_F(SqlFormTest, RecentFilesOpenThroughTheMainWindowsHook) {
    std::vector<std::string> opened;
    SetSqlFileOpener([&](const std::string& file) { opened.push_back(file); });
    form->MruList().AddFile("/tmp/a & b.sql");
    form->MruList().AddFile("/tmp/c.sql");
    auto* menu = form->findChild<QToolButton*>("tbLoad")->menu();
    ASSERT_NE(menu, nullptr);
    // The newest file comes first, so the one added first is at index 1.
    form->MruList().FillMenu();
    ASSERT_GE(menu->actions().size(), 2);
    // Qt reads a single & in a menu text as a shortcut mark, so it is doubled for display. The
    // path handed to the hook below keeps its single &.
    EXPECT_EQ(menu->actions()[1]->text(), "/tmp/a && b.sql");
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/a & b.sql"});
    // Opening a file from the list moves it to the front.
    EXPECT_EQ(form->MruList().Files().front(), "/tmp/a & b.sql");
    // The hook is set outside the form and refers to the local vector, so it is cleared before
    // that vector goes.
    SetSqlFileOpener(nullptr);
}

TEST_F(SqlFormTest, AccessTextsLoseTheFirstBrackets) {
    const std::string text = "select * from [EMP] where [x]=1";
    form->SetSqlText(text);
    EXPECT_EQ(form->SqlText(), text);  // "Sqlite" keeps it
    TKindDBObject oracle("Oracle");
    form->SetDBObject(&oracle);
    form->SetSqlText(text);
    EXPECT_EQ(form->SqlText(), text);
    TKindDBObject access("Access");
    form->SetDBObject(&access);
    EXPECT_FALSE(form->Query().CachedUpdates);
    form->SetSqlText(text);
    // Only [EMP], the first pair, loses its brackets; [x] keeps them.
    EXPECT_EQ(form->SqlText(), "select * from EMP where [x]=1");
    // The objects above live on the stack, so the form is given back the fixture's object before
    // they are destroyed.
    form->SetDBObject(db.get());
}

TEST_F(SqlFormTest, ShowModalAndRunShowsTheRunAsItGoes) {
    bool shown = false;
    // Queued first, because ShowModalAndRun does not return until the window closes. The callback
    // waits for the run inside the modal loop, and its close() is what ends the call with Cancel.
    Later([&] {
        // The window is there at once, the statement running on its worker.
        shown = form->isVisible();
        EXPECT_TRUE(WaitForRun());
        form->close();
    });
    form->SetSqlText("select * from t");
    EXPECT_EQ(form->ShowModalAndRun(), TModalResult::Cancel);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Matches(form->StatusText(), "2 record\\(s\\)  [0-9.]+ second\\(s\\)")) << form->StatusText();
}

// A statement that runs for as long as it is let.
const char* const kEndless =
    "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000000000000) "
    "select count(*) from c";

TEST_F(SqlFormTest, AStatementRunsOnItsWorkerAndStopInterruptsIt) {
    QAction* run = form->findChild<QAction*>("actRunSql");
    QAction* stop = form->findChild<QAction*>("actPause");
    ASSERT_TRUE(run && stop);
    EXPECT_FALSE(stop->isEnabled());
    int finished = 0;
    QObject::connect(form.get(), &TSqlForm::RunFinished, [&] { ++finished; });
    form->SetSqlText(kEndless);
    form->RunSql();
    // RunSql has returned with the statement still going, so the checks up to Stop see the window
    // in the middle of a run.
    ASSERT_TRUE(form->Running());
    EXPECT_EQ(form->InfoText(), "Executing...");
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // The editor stays usable; a second run is refused while the first goes on.
    form->Editor()->append("\n-- more");
    // Called directly as well as through the action: a disabled action ignores trigger(), so only
    // the direct call reaches the form's own refusal.
    form->RunSql();
    run->trigger();
    EXPECT_EQ(finished, 0);
    // So is a run of another window on the same connection, and the grid reads nothing meanwhile.
    TSqlForm other;
    other.SetDBObject(db.get());
    other.SetSqlText("select * from t");
    other.RunSql();
    EXPECT_FALSE(other.Running());
    // Exactly one message: the other window is told why it was refused, while the two attempts on
    // the running form stay silent.
    EXPECT_EQ(Dialogs->Texts(),
              std::vector<std::string>{"The connection is busy with a statement or a run. Wait for it to end, or stop it."});

    stop->trigger();
    ASSERT_TRUE(WaitForRun()) << "Stop did not end the statement";
    // RunFinished comes once for the run, also when it was interrupted.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(InfoLines().at(0), "interrupted");
    // A query that was broken off changed nothing, and says no count of changed rows.
    for (const std::string& line : InfoLines()) EXPECT_EQ(line.find("Affected"), std::string::npos) << line;
    EXPECT_EQ(form->InfoColor(), QColor(Qt::red));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    // Had the connection stayed busy, the next run would be refused like that of the other window.
    EXPECT_FALSE(db->GetConnection().Busy());

    // The connection serves the next run as before.
    Run("select * from t");
    EXPECT_TRUE(form->GridShown());
    EXPECT_EQ(Grid().model()->rowCount(), 2);

    // A stopped script statement is a failed statement: the script ends there.
    Exec("create table s (n integer)");
    form->SetSqlText("insert into s values (1);\ninsert into s select * from (" + std::string(kEndless) +
                     ");\ninsert into s values (3);");
    form->RunSql();
    stop->trigger();
    ASSERT_TRUE(WaitForRun());
    // The first insert stands, the interrupted one leaves no row, and the third is not reached.
    EXPECT_EQ(Scalar("select group_concat(n) from s"), "1");
    EXPECT_EQ(form->InfoColor(), QColor(Qt::red));
}

TEST_F(SqlFormTest, ClosingTheWindowStopsTheStatementAndWaitsForIt) {
    int finished = 0;
    QObject::connect(form.get(), &TSqlForm::RunFinished, [&] { ++finished; });
    form->show();
    form->SetSqlText(kEndless);
    form->RunSql();
    ASSERT_TRUE(form->Running());
    form->close();
    // Checked without waiting: close() returns only when the run is over and the connection is
    // free.
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(db->GetConnection().Busy());
    form.reset();  // nothing of the run reaches the freed window
    // The signal came while the window was closing, and destroying the form adds no second one.
    EXPECT_EQ(finished, 1);
    // The connection outlives the form and still answers.
    EXPECT_EQ(Scalar("select count(*) from t"), "2");
}

}  // namespace
}  // namespace qm::test
