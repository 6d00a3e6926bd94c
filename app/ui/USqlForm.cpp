#include "app/ui/USqlForm.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <charconv>

#include "app/ui/UConnectionGuard.h"
#include "app/ui/UDBNavigator.h"
#include "app/ui/UPanDBGrid.h"
#include "app/ui/USqlMruList.h"
#include "app/ui/UTextViewerForm.h"
#include "database/UDBObjectFactory.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UDBUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UFormatSettings.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UCodeEdit.h"
#include "services/dac/UDacSqlText.h"
#include "session/ui/UBackgroundTask.h"
#include "ui_USqlForm.h"

namespace qm {

namespace {

const char* const kSqlFilter = "Sql file (*.sql)|*.sql";

// The wait cursor for the scope's length.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so each set needs one restore; the destructor gives it
    // even when an exception leaves the scope.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The two tests decide how SqlGridCellClick shows a value: memo types as their text, byte types as
// hex. A type in neither list opens no viewer.
bool IsMemoField(TFieldType type) {
    return type == ftMemo || type == ftWideMemo || type == ftFmtMemo || type == ftOraClob;
}

bool IsBytesField(TFieldType type) {
    return type == ftVarBytes || type == ftBytes || type == ftBlob || type == ftOraBlob || type == ftGraphic;
}

}  // namespace

TSqlForm::TSqlForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SqlForm>()), task_(std::make_unique<TBackgroundTask>()) {
    ui_->setupUi(this);
    setObjectName("SqlForm");

    // The editor: SQL highlighting in a fixed-pitch font.
    QsciScintilla* editor = ui_->edtSql;
    // Alt and a letter reaches the main window's menus from the editor.
    PassAltKeysToWindow(editor);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* lexer = new QsciLexerSQL(editor);
    lexer->setDefaultFont(fixed);
    lexer->setFont(fixed);
    editor->setLexer(lexer);
    editor->setFont(fixed);
    editor->setUtf8(true);
    // The margin is as wide as this sample, which leaves room for line numbers of up to five
    // digits.
    editor->setMarginWidth(0, QStringLiteral("00000"));
    editor->setMarginLineNumbers(0, true);
    // The horizontal scroll bar follows the longest line rather than a fixed width.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    // Tracking widens the scroll range but does not shrink it, which is why the width starts at 1.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    auto* editorMenu = new QMenu(editor);
    editorMenu->setObjectName("pmSql");
    editorMenu->addActions({ui_->Cut1, ui_->Copy1, ui_->Paste1, ui_->Undo1, ui_->SelectAll1});
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [editor, editorMenu](const QPoint& pos) { editorMenu->popup(editor->mapToGlobal(pos)); });
    connect(ui_->Cut1, &QAction::triggered, editor, &QsciScintilla::cut);
    connect(ui_->Copy1, &QAction::triggered, editor, &QsciScintilla::copy);
    connect(ui_->Paste1, &QAction::triggered, editor, &QsciScintilla::paste);
    connect(ui_->Undo1, &QAction::triggered, editor, &QsciScintilla::undo);
    connect(ui_->SelectAll1, &QAction::triggered, editor, [editor] { editor->selectAll(true); });

    // Tool buttons and actions.
    ui_->actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    // The keys act only while the focus is in this form or one of its children, so several open
    // forms do not compete for F5. For this the action must belong to the form itself, which
    // addActions sees to below.
    ui_->actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ui_->tbRunSql->setDefaultAction(ui_->actRunSql);
    ui_->tbClear->setDefaultAction(ui_->actClear);
    ui_->tbPause->setDefaultAction(ui_->actPause);
    addActions({ui_->actRunSql, ui_->actClear, ui_->actPause, ui_->actCopyGrid, ui_->actPasteGrid});
    connect(ui_->actRunSql, &QAction::triggered, this, Guarded([this](auto&&...) { actRunSqlExecute(); }));
    connect(ui_->actClear, &QAction::triggered, this, Guarded([this](auto&&...) { actClearExecute(); }));
    connect(ui_->actPause, &QAction::triggered, this, Guarded([this](auto&&...) { actPauseExecute(); }));
    // With the form as the context object, Qt runs ExecuteEnded on the form's thread even if the
    // signal is emitted from another one.
    connect(task_.get(), &TBackgroundTask::Finished, this, Guarded([this] { ExecuteEnded(); }));
    connect(ui_->tbLoad, &QToolButton::clicked, this, Guarded([this](auto&&...) { tbLoadClick(); }));
    connect(ui_->tbSave, &QToolButton::clicked, this, Guarded([this](auto&&...) { tbSaveClick(); }));
    connect(ui_->btnWrap, &QToolButton::clicked, this, Guarded([this](auto&&...) { btnWrapClick(); }));
    connect(ui_->actCopyGrid, &QAction::triggered, this, Guarded([this](auto&&...) { actCopyGridExecute(); }));
    connect(ui_->actPasteGrid, &QAction::triggered, this, Guarded([this](auto&&...) { actPasteGridExecute(); }));
    connect(ui_->Font1, &QAction::triggered, this, Guarded([this](auto&&...) { Font1Click(); }));

    // The grid, its navigator and its pop-up menu.
    TPanDBGrid* grid = ui_->SqlGrid;
    grid->Model()->SetDataSet(&qrySql_);
    ui_->dbnvgr1->SetDataSource(grid->Model());
    connect(ui_->dbnvgr1, &TDBNavigator::Clicked, this,
            Guarded([this](TNavigateBtn button) { dbnvgr1Click(button); }));
    connect(grid, &TPanDBGrid::CellClicked, this, Guarded([this](int column) { SqlGridCellClick(column); }));
    auto* gridMenu = new QMenu(grid);
    gridMenu->setObjectName("pmGrid");
    ui_->actCopyGrid->setText("Copy");
    ui_->actPasteGrid->setText("Paste");
    gridMenu->addActions({ui_->Font1, ui_->actCopyGrid, ui_->actPasteGrid});
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [grid, gridMenu](const QPoint& pos) { gridMenu->popup(grid->viewport()->mapToGlobal(pos)); });

    ui_->SqlStatusBar->addWidget(new QLabel(ui_->SqlStatusBar), 1);
    // RunSql, ShowQueryStatus and StatusText find the label by this name and use the pointer
    // unchecked, so the name must stay the same in all of them.
    ui_->SqlStatusBar->findChild<QLabel*>()->setObjectName("SqlStatusPanel");
    ui_->splSql->setStretchFactor(0, 1);
    ui_->splSql->setStretchFactor(1, 2);

    // The query runs the window's SELECTs and is the script's data set.
    qrySql_.QueryRecCount = true;
    qrySql_.TrimFixedChar = false;
    qrySql_.Editable = true;
    qrySql_.CachedUpdates = true;
    qrySql_.OnUpdateError = [this](const std::exception& e, TUpdateKind, TUpdateAction& action) {
        qrySqlOnUpdateError(e, action);
    };
    // Because the script fills the same query, rows returned by a script are shown just like those
    // of a plain select: ShowResult only asks whether the query is active.
    scrSql_.DataSet = &qrySql_;
    scrSql_.AfterExecute = [this](const std::string&, std::int64_t rows, bool resultSet) {
        scrSqlAfterExecute(rows, resultSet);
    };
    scrSql_.OnError = [this](const std::exception& e, const std::string&, TErrorAction& action) {
        scrSqlError(e, action);
    };

    // FormCreate: parser, recent files and text viewer.
    parser_ = std::make_unique<TDefinedValuesParser>(scriptLines_);
    parser_->OnInputQuery = [](const std::string& caption, const std::string& prompt) {
        return Dialogs().InputQuery(caption, prompt, "");
    };
    loadMenu_ = new QMenu(ui_->tbLoad);
    loadMenu_->setObjectName("pmSqlFiles");
    ui_->tbLoad->setMenu(loadMenu_);
    mruList_ = std::make_unique<TSqlMruList>(loadMenu_);
    textViewer_ = new TTextViewerForm(this);
    ShowInfo();
}

TSqlForm::~TSqlForm() {
    // The worker first: it uses the query, the script and the connection.
    task_.reset();
    // Given up only after the worker has gone, so the connection does not count as free while a
    // statement may still run on it.
    connectionUse_.reset();
    // The grid is a child widget and outlives the members, as QWidget's destructor deletes the
    // children later. The model must therefore drop its pointer to the query now.
    ui_->SqlGrid->Model()->SetDataSet(nullptr);
    // The callback writes to the panels, so it is cut off before the query's own destruction.
    qrySql_.OnUpdateError = nullptr;
}

TPanDBGrid* TSqlForm::Grid() const {
    return ui_->SqlGrid;
}

QsciScintilla* TSqlForm::Editor() const {
    return ui_->edtSql;
}

void TSqlForm::SetDBObject(TDBObjectFactory* dbObject) {
    dbObject_ = dbObject;
    // Null is accepted and takes the connection away from both the query and the script.
    TUniConnection* connection = dbObject ? &dbObject->GetConnection() : nullptr;
    qrySql_.SetConnection(connection);
    scrSql_.SetConnection(connection);
    qrySql_.SpecificOptions.SetValue("FetchAll", "False");
    // With Access the updates are not cached, so dbnvgr1Click has nothing to commit there.
    qrySql_.CachedUpdates = !(dbObject && dbObject->GetDBType() == "Access");
}

void TSqlForm::SetSqlText(const std::string& text) {
    std::string sql = text;
    // Only the first pair of brackets goes, and only for text that begins exactly so: "select *
    // from [Orders] where [Id]=1" becomes "select * from Orders where [Id]=1". The prefix test
    // guarantees that the opening bracket is found; the closing one may be absent.
    if (dbObject_ && dbObject_->GetDBType() == "Access" && sql.starts_with("select * from [")) {
        sql.erase(sql.find('['), 1);
        const std::size_t close = sql.find(']');
        if (close != std::string::npos) sql.erase(close, 1);
    }
    ui_->edtSql->setText(ToQ(sql));
}

std::string TSqlForm::SqlText() const {
    return FromQ(ui_->edtSql->text());
}

void TSqlForm::LoadSqlFile(const std::string& fileName) {
    ui_->edtSql->setText(ToQ(UCharsetUtil::DecodeDetected(UFileUtil::ReadFileBytes(fileName))));
}

// Writes the whole text even when part of it is selected, unlike a run, which takes the selection.
void TSqlForm::SaveSqlFile(const std::string& fileName) {
    UFileUtil::WriteFileAtomically(fileName, SqlText());
}

// A selection takes the place of the whole text, so one statement out of many can be run by
// selecting it.
std::string TSqlForm::GetSqlText() const {
    return FromQ(ui_->edtSql->hasSelectedText() ? ui_->edtSql->selectedText() : ui_->edtSql->text());
}

// ---- running ----

void TSqlForm::actRunSqlExecute() {
    RunSql();
}

void TSqlForm::RunSql() {
    // The disabled action does not cover direct calls such as the one in ShowModalAndRun. Both
    // checks come before the resets, so a refused run leaves the last result and its figures
    // alone.
    if (running_) return;
    if (dbObject_ && !CheckConnectionFree(&dbObject_->GetConnection())) return;
    elapsed_ = 0;
    affected_ = 0;
    scriptFailed_ = false;
    start_ = std::chrono::steady_clock::now();
    ui_->SqlStatusBar->findChild<QLabel*>("SqlStatusPanel")->clear();
    ui_->memInfo->setPlainText("Executing...");
    SetInfoColor(Qt::black);
    // Decided here and not in ExecuteSql, because RetryWithoutRecordCount enters there with the
    // option switched off and must find it still off. The start time is likewise set only here, so
    // a retry's time includes the first attempt.
    SetRecordCountOption();
    ExecuteSql();
}

void TSqlForm::SetRecordCountOption() {
    qrySql_.QueryRecCount = dbObject_ && dbObject_->GetDictionary().CanCountRecords(GetSqlText());
}

void TSqlForm::PrepareScript() {
    std::string sql = GetSqlText();
    scriptLines_.Clear();
    scriptLines_.SetText(sql);
}

// Works on the lines PrepareScript has just filled. The defines are collected and substituted
// first, so only the macros still left in the script's text are asked for.
void TSqlForm::ApplyDefinedValues() {
    parser_->CollectDefines();
    parser_->SubstituteValues();
    std::string text = scriptLines_.Text();
    // The line list ends its last line with CR LF as well; both characters are cut, so "select
    // 1\r\n" becomes "select 1".
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    scrSql_.SetSQL(text);
    // The macros belong to the text set just above, and the loop variable is a reference so that
    // each value is stored in the script itself.
    for (TMacro& macro : scrSql_.Macros()) macro.Value = parser_->AskValue(macro.Name);
}

void TSqlForm::ExecuteSql() {
    // A run starts from a closed result: the grid shows nothing of the last one.
    ui_->SqlGrid->Model()->SetDataSet(nullptr);
    // The model was detached first, so it does not read the query while it closes or while the
    // worker fills it.
    qrySql_.Close();
    PrepareScript();
    TLog::Global().Debug(scriptLines_.Text());
    SetInfoColor(Qt::black);
    ShowInfo();
    // The values are asked here, on the window's thread; the statement runs on the worker.
    ApplyDefinedValues();
    const std::string t = UUtf8::AsciiLower(UStringUtil::Trim(scrSql_.SQL()));
    // The choice rests on the first word after trimming, in any case: "  SELECT 1" opens the
    // query, while "with t as (...) select ..." or a leading comment goes to the script.
    script_ = !t.starts_with("select") && !t.starts_with("pragma");
    std::function<void()> work;
    if (script_) {
        work = [this] { scrSql_.Execute(); };
    } else {
        std::vector<std::pair<std::string, std::string>> values;
        for (const TMacro& m : scrSql_.Macros()) values.emplace_back(m.Name, m.Value);
        // The query gets its text without passing through the script, so the macro values have to
        // be put into the text here.
        qrySql_.SetSQL(values.empty() ? scrSql_.SQL() : UDacSqlText::ReplaceMacros(scrSql_.SQL(), values));
        // The text is already in lower case, so PIVOT is found in any spelling, and anywhere, even
        // inside a string literal. All that a match costs is the record count in the status bar.
        if (t.starts_with("pragma") || t.find(" pivot") != std::string::npos) qrySql_.QueryRecCount = false;
        work = [this] {
            // An exception from either call is kept by the task and sorted out in ExecuteEnded. A
            // refused count arrives there as ERecordCountError.
            qrySql_.Open();
            // Counted here, so that a count the database refuses runs the query again without it.
            if (qrySql_.Active() && qrySql_.QueryRecCount) qrySql_.RecordCount();
        };
    }
    TUniConnection* connection = dbObject_ ? &dbObject_->GetConnection() : nullptr;
    // Claims the connection before the worker starts and holds it until ExecuteEnded or the
    // destructor resets it.
    connectionUse_.emplace(connection);
    // Set before Start, so that however soon the worker ends, ExecuteEnded comes after it and its
    // reset is the last word.
    SetRunning(true);
    task_->Start(std::move(work), [connection] {
        if (connection) connection->Interrupt();
    });
}

void TSqlForm::SetRunning(bool running) {
    running_ = running;
    ui_->actRunSql->setEnabled(!running);
    ui_->actPause->setEnabled(running);
    // The editor stays usable: the busy cursor, not the hourglass that bars clicks.
    if (running)
        ui_->edtSql->setCursor(Qt::BusyCursor);
    else
        ui_->edtSql->unsetCursor();
}

// The statement is broken off and cannot be resumed: cancelling uses the second function given to
// Start, which interrupts the connection. ExecuteEnded still does the clearing up.
void TSqlForm::actPauseExecute() { task_->Cancel(); }

void TSqlForm::ExecuteEnded() {
    // Both are released before the outcome is looked at, because the paths below may leave by an
    // exception or start a new run, which claims the connection again.
    SetRunning(false);
    connectionUse_.reset();
    const std::exception_ptr failure = task_->Failure();
    if (script_) {
        // Statement errors went to scrSqlError; anything else reaches the error handler.
        if (failure) std::rethrow_exception(failure);
        // A script that failed or was stopped before it changed a row tells no count.
        if (scriptFailed_ && affected_ == 0) return ShowResult(false);
    } else {
        // The failure is rethrown only to sort it by type. The handler for a refused count stands
        // first, as the general one would otherwise take it too.
        try {
            if (failure) std::rethrow_exception(failure);
            // A statement that succeeded without opening a result has no rows to show, so its
            // affected rows are reported as text instead.
            if (!qrySql_.Active()) qrySqlAfterExecute();
        } catch (const ERecordCountError& e) {
            qrySql_.Close();
            // A stopped count is not asked again.
            if (!task_->Cancelled()) return RetryWithoutRecordCount();
            ShowError(e.what());
            return ShowResult(false);
        } catch (const std::exception& e) {
            // Closed so that ShowResult finds no active query and takes the text panel, where the
            // message is.
            qrySql_.Close();
            ShowError(e.what());
            return ShowResult(false);
        }
    }
    ShowResult();
}

void TSqlForm::ShowResult(bool completed) {
    // The first line is the "Executing..." placeholder; messages added during the run stand below
    // it. "Executing...\nno such table" leaves "no such table".
    DeleteFirstInfoLine();
    if (qrySql_.Active()) {
        ShowGrid();
        ui_->SqlGrid->LimitColumnWidths(200);
        ShowQueryStatus();
    } else {
        elapsed_ = static_cast<std::uint32_t>(ElapsedMs());
        ShowInfo();
        // A query that failed or was stopped changed nothing: its error says what happened.
        if (completed) AppendInfo(std::to_string(affected_) + " Affected");
        AppendInfo(Seconds(elapsed_) + " seconds. ");
    }
    // Comes after the panels and the status are filled in, so a listener can read them at once.
    emit RunFinished();
}

void TSqlForm::ShowError(const std::string& message) {
    AppendInfo(message);
    SetInfoColor(Qt::red);
    ShowInfo();
}

// Calls ExecuteSql rather than RunSql, which would work out the count option afresh and could
// switch it on again. Only queries come here, so no script is run twice.
void TSqlForm::RetryWithoutRecordCount() {
    qrySql_.QueryRecCount = false;
    ExecuteSql();
}

void TSqlForm::WaitForRun() { task_->Wait(); }

// On the worker: the window hears of it through the task.
void TSqlForm::scrSqlAfterExecute(std::int64_t rowsAffected, bool resultSet) {
    if (resultSet || rowsAffected <= 0) return;
    // Written on the worker during a run; the window reads it only after the task has finished,
    // and the progress text below carries its own copy.
    affected_ += rowsAffected;
    // Progress appears only when the total is an exact multiple of 1000: single-row inserts show
    // 1000, 2000 and so on, while a step from 990 to 1010 shows nothing.
    if (affected_ % 1000 == 0)
        task_->Post([this, text = "Executing... " + std::to_string(affected_) + " Affected"] {
            ui_->memInfo->setPlainText(ToQ(text));
        });
}

// On the worker.
void TSqlForm::scrSqlError(const std::exception& error, TErrorAction& action) {
    // The message is copied because the error object may be gone by the time the window runs the
    // posted function.
    task_->Post([this, message = std::string(error.what())] {
        scriptFailed_ = true;
        AppendInfo(message);
        AppendInfo("");
        SetInfoColor(Qt::red);
    });
    // Ends the script at its first failing statement; what ran before it keeps its place in
    // affected_.
    action = eaAbort;
    if (dbObject_) {
        TUniConnection& connection = dbObject_->GetConnection();
        UDBUtil::ReopenDbfConnection(connection.ProviderName, [&connection] {
            connection.Disconnect();
            connection.Connect();
        });
    }
}

void TSqlForm::qrySqlAfterExecute() {
    if (qrySql_.RowsAffected() > 0) AppendInfo(std::to_string(qrySql_.RowsAffected()) + " Affected");
}

// Touches the widgets without Post, since the updates are committed from dbnvgr1Click on the
// window's thread and not by the worker.
void TSqlForm::qrySqlOnUpdateError(const std::exception& error, TUpdateAction& action) {
    AppendInfo(error.what());
    AppendInfo("");
    SetInfoColor(Qt::red);
    // The rows stay in view with the message under them.
    ui_->pnlInfo->setVisible(true);
    action = TUpdateAction::uaAbort;
}

// ---- panels and status ----

void TSqlForm::ShowGrid() {
    ui_->SqlGrid->Model()->SetDataSet(&qrySql_);
    ui_->SqlGrid->FetchFirstScreen();
    ui_->pnlInfo->setVisible(false);
    ui_->pnlGrid->setVisible(true);
}

void TSqlForm::ShowInfo() {
    ui_->pnlGrid->setVisible(false);
    ui_->pnlInfo->setVisible(true);
}

// Composes count and time, for example "1200 record(s)  1.5 second(s)" for 1200 rows after 1500
// ms. For a query run directly the worker has already asked for the count; for a script's rows it
// is first asked here.
void TSqlForm::ShowQueryStatus() {
    std::string status;
    if (qrySql_.QueryRecCount) {
        try {
            status = std::to_string(qrySql_.RecordCount()) + " record(s)  ";
        } catch (const ERecordCountError&) {
            // A script's result the database will not count: only the time.
        }
    }
    status += Seconds(ElapsedMs()) + " second(s)";
    ui_->SqlStatusBar->findChild<QLabel*>("SqlStatusPanel")->setText(ToQ(status));
}

std::int64_t TSqlForm::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

std::string TSqlForm::Seconds(std::int64_t ms) {
    char buf[32];
    // to_chars ignores the locale and writes a point, so the loop puts in the program's own
    // separator: 1500 ms gives "1.5", or "1,5" where that is a comma. Whole seconds carry no
    // fraction, so 2000 ms gives "2".
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(ms) / 1000.0).ptr;
    std::string text(buf, end);
    for (char& c : text)
        if (c == '.') c = FormatSettings().DecimalSeparator;
    return text;
}

void TSqlForm::SetInfoColor(const QColor& color) {
    QPalette palette = ui_->memInfo->palette();
    // The palette colours the whole panel, so one error turns the earlier lines red too, until the
    // next run sets black again.
    palette.setColor(QPalette::Text, color);
    ui_->memInfo->setPalette(palette);
}

QColor TSqlForm::InfoColor() const {
    return ui_->memInfo->palette().color(QPalette::Text);
}

void TSqlForm::AppendInfo(const std::string& line) {
    ui_->memInfo->appendPlainText(ToQ(line));
}

void TSqlForm::DeleteFirstInfoLine() {
    const QString text = ui_->memInfo->toPlainText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // A text of one line becomes empty; otherwise the line break goes along with the first line.
    ui_->memInfo->setPlainText(lineEnd < 0 ? QString() : text.mid(lineEnd + 1));
}

std::string TSqlForm::StatusText() const {
    return FromQ(ui_->SqlStatusBar->findChild<QLabel*>("SqlStatusPanel")->text());
}

std::string TSqlForm::InfoText() const {
    return FromQ(ui_->memInfo->toPlainText());
}

bool TSqlForm::GridShown() const {
    // isHidden tells the panel's own state. isVisible would be false for both panels as long as
    // the form itself is not on screen.
    return !ui_->pnlGrid->isHidden();
}

bool TSqlForm::InfoShown() const {
    return !ui_->pnlInfo->isHidden();
}

// ---- other handlers ----

void TSqlForm::actClearExecute() {
    ui_->edtSql->clear();
}

void TSqlForm::tbLoadClick() {
    TFileDialogOptions options;
    options.Title = "Open Sql File";
    options.Filter = kSqlFilter;
    options.DefaultExt = "sql";
    const std::optional<std::string> file = Dialogs().OpenFileName(options);
    if (!file) return;
    LoadSqlFile(*file);
    // Reached only when the load did not throw, so a file that cannot be read does not enter the
    // recent list.
    mruList_->AddFile(*file);
}

void TSqlForm::tbSaveClick() {
    if (ui_->edtSql->text().isEmpty()) return;
    TFileDialogOptions options;
    options.Title = "Save Sql";
    options.Filter = kSqlFilter;
    options.DefaultExt = "sql";
    const std::optional<std::string> file = Dialogs().SaveFileName(options);
    if (!file) return;
    SaveSqlFile(*file);
    mruList_->AddFile(*file);
    Dialogs().ShowMessage("Sql File \"" + *file + "\" Saved");
}

void TSqlForm::btnWrapClick() {
    ui_->edtSql->setWrapMode(ui_->btnWrap->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TSqlForm::Font1Click() {
    const std::optional<std::string> font = Dialogs().SelectFont(FromQ(ui_->SqlGrid->font().toString()));
    if (!font) return;
    QFont chosen;
    // A description that Qt cannot parse leaves the grid's font as it was.
    if (chosen.fromString(ToQ(*font))) ui_->SqlGrid->setFont(chosen);
}

void TSqlForm::actCopyGridExecute() {
    TWaitCursor wait;
    ui_->SqlGrid->CopySelection();
}

void TSqlForm::actPasteGridExecute() {
    TPanDBGrid* grid = ui_->SqlGrid;
    if (!grid->Model()->IsOpen()) throw Exception("Dataset not in edit or insert mode");
    // The whole clipboard text goes into one field. With no column selected the index is negative,
    // and max turns it into the first column.
    grid->Model()->SetFieldText(std::max(grid->SelectedColumn(), 0), FromQ(QApplication::clipboard()->text()));
}

void TSqlForm::SqlGridCellClick(int column) {
    TDataSetModel* model = ui_->SqlGrid->Model();
    const int index = model->FieldOf(column);
    // A negative index means the clicked column has no field behind it; it must be caught before
    // the cast to an unsigned index.
    if (index < 0 || !model->IsOpen()) return;
    const TField& field = qrySql_.Fields(static_cast<std::size_t>(index));
    if (IsMemoField(field.DataType))
        textViewer_->ShowText(field.AsString());
    else if (IsBytesField(field.DataType))
        textViewer_->ShowText(field.IsNull() ? std::string() : UStringUtil::BytesToHex(field.AsBytes()));
}

void TSqlForm::dbnvgr1Click(TNavigateBtn button) {
    if (button != TNavigateBtn::nbPost || !qrySql_.CachedUpdates) return;
    // The commit uses the connection from the window's thread, so it is turned down while that is
    // busy, and the edits stay cached.
    if (!CheckConnectionFree(qrySql_.Connection())) return;
    qrySql_.CommitUpdates();
    ui_->SqlGrid->Model()->CatchUp();
}

// ---- window ----

void TSqlForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui_->edtSql->setFocus();
}

void TSqlForm::closeEvent(QCloseEvent* event) {
    // A statement under way is broken off and waited for: the query goes next.
    if (running_) {
        task_->Cancel();
        task_->Wait();
    }
    // Same order as at the start of a run: the model is detached before the query closes.
    ui_->SqlGrid->Model()->SetDataSet(nullptr);
    qrySql_.Close();
    QWidget::closeEvent(event);
    // Ends the event loop in ShowModalAndRun, so it must be emitted on every close.
    emit Closed();
}

// Turns the form into a top-level modal window, starts the run and blocks until the form is
// closed. The result is Cancel however the run went, so callers learn nothing from it about
// success.
TModalResult TSqlForm::ShowModalAndRun() {
    setParent(parentWidget(), Qt::Window);
    setWindowState(Qt::WindowNoState);
    setWindowModality(Qt::ApplicationModal);
    // Qt applies a changed modality only when a window is next shown, so the form is hidden here
    // and shown again below.
    hide();
    RunSql();
    // Centres the form by its own middle: 800 by 600 on an available area of 1920 by 1040 from the
    // origin gives (959, 519) minus (399, 299), so (560, 220).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QEventLoop loop;
    // Connected before the form is shown, so that no close can be missed and leave the loop
    // running.
    connect(this, &TSqlForm::Closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    return TModalResult::Cancel;
}

}  // namespace qm
