#pragma once
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/UDefinedValuesParser.h"
#include "foundation/UStringList.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/UUniScript.h"
#include "platform/ui/UDialogService.h"

namespace Ui {
class SqlForm;
}
class QColor;
class QMenu;
class QsciScintilla;

namespace qm {

class TBackgroundTask;
class TDBObjectFactory;
class TPanDBGrid;
class TSqlMruList;
class TTextViewerForm;
enum class TNavigateBtn;

// The SQL window: the user types or loads SQL, runs it on the DB object's
// connection and sees a query's rows in the grid or the outcome of other
// statements in the message memo; grid rows can be edited and copied, and
// the SQL saved. DEFINE values and macros are filled in before a run.
// The statements run on a worker: the editor stays usable, "Stop Execute"
// interrupts them, and a second run waits for the first to end (Run is off
// meanwhile); while other work uses the connection a run is refused.
class TSqlForm : public QWidget {
    Q_OBJECT

public:
    explicit TSqlForm(QWidget* parent = nullptr);
    ~TSqlForm() override;

    void SetDBObject(TDBObjectFactory* dbObject);
    TDBObjectFactory* DBObject() const { return dbObject_; }
    // "Access": "select * from [t] ..." loses its first "[" and first "]".
    void SetSqlText(const std::string& text);
    std::string SqlText() const;
    // By byte-order mark, else UTF-8 when valid, else the legacy code page.
    void LoadSqlFile(const std::string& fileName);
    // As UTF-8, through a temporary file renamed into place.
    void SaveSqlFile(const std::string& fileName);
    // Starts the run; its end shows the result and emits RunFinished.
    void RunSql();
    bool Running() const { return running_; }
    // Blocks until the run under way has ended and its result is shown.
    void WaitForRun();
    // Runs the SQL hidden, then shows the window modally until it closes.
    TModalResult ShowModalAndRun();

    // Handlers of the form's actions and controls.
    void actRunSqlExecute();
    void actClearExecute();
    // "Stop Execute": interrupts the statement under way.
    void actPauseExecute();
    void tbLoadClick();
    void tbSaveClick();
    void btnWrapClick();
    void Font1Click();
    void actCopyGridExecute();
    void actPasteGridExecute();
    void SqlGridCellClick(int column);
    void dbnvgr1Click(TNavigateBtn button);

    // What the window shows, for the main window and tests.
    std::string StatusText() const;
    std::string InfoText() const;
    QColor InfoColor() const;
    bool GridShown() const;
    bool InfoShown() const;
    TPanDBGrid* Grid() const;
    QsciScintilla* Editor() const;
    TUniQuery& Query() { return qrySql_; }
    TSqlMruList& MruList() { return *mruList_; }
    TTextViewerForm& TextViewer() { return *textViewer_; }
    std::int64_t AffectedRows() const { return affected_; }

signals:
    // A run ended (its results shown).
    void RunFinished();
    // The window was closed.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string GetSqlText() const;
    void SetRecordCountOption();
    // Up to the start of the worker; ExecuteEnded takes over when it has finished.
    void ExecuteSql();
    void ExecuteEnded();
    void SetRunning(bool running);
    // completed: the statements ran to their end, so what they changed is told.
    void ShowResult(bool completed = true);
    void ShowError(const std::string& message);
    void PrepareScript();
    void ApplyDefinedValues();
    void RetryWithoutRecordCount();
    void ShowGrid();
    void ShowInfo();
    void ShowQueryStatus();
    void SetInfoColor(const QColor& color);
    void AppendInfo(const std::string& line);
    void DeleteFirstInfoLine();
    std::int64_t ElapsedMs() const;
    static std::string Seconds(std::int64_t ms);
    void scrSqlAfterExecute(std::int64_t rowsAffected, bool resultSet);
    void scrSqlError(const std::exception& error, TErrorAction& action);
    void qrySqlAfterExecute();
    void qrySqlOnUpdateError(const std::exception& error, TUpdateAction& action);

    std::unique_ptr<Ui::SqlForm> ui_;
    TDBObjectFactory* dbObject_ = nullptr;
    TUniQuery qrySql_;
    TUniScript scrSql_;
    TStringList scriptLines_;  // the script's SQL, as the parser changes it
    std::unique_ptr<TDefinedValuesParser> parser_;
    std::unique_ptr<TSqlMruList> mruList_;
    TTextViewerForm* textViewer_ = nullptr;  // a child of the window
    QMenu* loadMenu_ = nullptr;
    std::uint32_t elapsed_ = 0;
    // 64-bit: a total of several statements passes 2^31 rows.
    std::int64_t affected_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<TBackgroundTask> task_;
    std::optional<TUniConnection::TUse> connectionUse_;  // while a run goes on
    bool running_ = false;
    bool script_ = false;  // the run goes through the script, not the query
    bool scriptFailed_ = false;  // a statement of the script's run failed
};

}  // namespace qm
