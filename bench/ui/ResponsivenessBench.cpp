// How late the window's own timer comes while long work runs, offscreen.
//
//   qm_ResponsivenessBench load SESSION.ldr DATABASE.db [STOP_AFTER_MS]
//     opens the session in the wizard (at its summary page), presses Next and waits for the run
//     started on the convert page to end; with STOP_AFTER_MS, presses Stop that long after Next;
//   qm_ResponsivenessBench sql DATABASE.db "SQL"
//     runs the statement in a SQL window (with its record count) until its rows are shown.
//
// A 10 ms timer of the GUI thread records how late each tick comes. One line goes to stdout:
// work_ms (from the click to the end shown), ticks, median_ms, p99_ms and max_ms of the
// lateness, rows (the load's total or the query's count) and, for a stopped load, stop_ms (from
// the click on Stop to the end shown); for a load, first how the session opened at the summary
// page: open_ms, how long the window was held before its event loop first turned, then
// open_read_ms, until the source page had read its file (on its worker) and shown it, and
// open_max_ms, the timer's longest lateness meanwhile; Next waits for that read. The run
// reads its file afresh (its time is set to now before Next): the page's preview does not
// stand in for the run's own line count or document open. bench/ui/responsiveness.py runs
// it against the command line on the same files.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UQuillmoorSessionObjectFactory.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "app/ui/USqlForm.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringList.h"
#include "foundation/ui/UQtText.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "platform/ui/UDialogService.h"
#include "session/UConvertApp.h"
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UPageReads.h"
#include "session/ui/USessionUIClassInit.h"

using namespace qm;

namespace {

// The product's session factory, without the window's start-up.
class TBenchApp : public TConvertApp {
    QM_CLASS(TBenchApp)
public:
    TBenchApp() : TConvertApp("/opt/q/quillmoor", {}) {}
    void RunGUI() override {}
    void CreateDBObjects() override {}
    void FreeDBObjects() override {}
    void CreateSessionObjectFactory() override {
        SessionObjectFactory = TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
    }
    TDBLogonOption* GetSourceLogonOption() override { return nullptr; }
    TDBLogonOption* GetTargetLogonOption() override { return nullptr; }
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption*, TDBLogonOption*) override {
        return nullptr;
    }
};

// No window waits for an answer: a box's text goes to stderr, every question is answered No.
class TPrintedDialogs : public TDialogService {
public:
    TModalResult MessageDlg(const std::string& text, TMsgDlgType, unsigned) override {
        std::fprintf(stderr, "dialog: %s\n", text.c_str());
        return TModalResult::No;
    }
    std::optional<std::string> InputQuery(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> OpenFileName(const TFileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SaveFileName(const TFileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SelectDirectory(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// The ticks of a 10 ms timer of the GUI thread and how late each came.
class TLateness {
public:
    static constexpr int IntervalMs = 10;

    TLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(IntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            lateness_.push_back(std::max(0.0, now - last_ - IntervalMs));
            last_ = now;
        });
    }
    void Start() {
        lateness_.clear();
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // A tick that is due but has not come yet counts as late as it is now: the work that held
    // the loop may end just before another timer of the loop stops this one.
    void Stop() {
        const double now = ElapsedMs();
        if (timer_.isActive() && now - last_ > IntervalMs) lateness_.push_back(now - last_ - IntervalMs);
        timer_.stop();
    }
    double MaxMs() const { return lateness_.empty() ? 0.0 : *std::max_element(lateness_.begin(), lateness_.end()); }
    double ElapsedMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
    void Print(double workMs, long long rows, double stopMs = -1) {
        std::vector<double> v = lateness_;
        std::sort(v.begin(), v.end());
        const auto at = [&](double share) {
            return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(share * v.size()))];
        };
        std::printf("work_ms=%.0f ticks=%zu median_ms=%.2f p99_ms=%.2f max_ms=%.2f rows=%lld", workMs, v.size(),
                    at(0.5), at(0.99), v.empty() ? 0.0 : v.back(), rows);
        if (stopMs >= 0) std::printf(" stop_ms=%.1f", stopMs);
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    std::vector<double> lateness_;
};

// The number after "Total Convert Records: " in the page's memo; -1 when the run ended otherwise.
long long TotalRecords(const std::string& memo) {
    const std::string key = "Total Convert Records: ";
    const std::size_t at = memo.rfind(key);
    return at == std::string::npos ? -1 : std::atoll(memo.c_str() + at + key.size());
}

int RunLoad(const std::string& sessionFile, int stopAfterMs) {
    RegisterSessionUIClasses();
    const auto app = TConvertApp::Create<TBenchApp>();
    TQuillmoorSessionUIFactory uiFactory(*app->SessionObjectFactory);
    GlobalSessionUIFactory = &uiFactory;
    const std::string convertType = TMyIniFile(sessionFile).ReadString("Load", "ConvertType", "");
    const auto options = TConvertTypeOptions::CreateFromConvertType(convertType);
    const std::unique_ptr<TConvertWizard> wizard = TConvertSessionUIFactory::NewWizard(*options);
    TLateness lateness;
    double workMs = -1;
    double stopClickMs = -1;
    long long rows = -1;
    TConvertSessionExecuteController& run = *wizard->ViewConfiguration->ExecuteController;
    run.OnRunFinished = [&, finished = run.OnRunFinished](bool result) {
        if (finished) finished(result);
        workMs = lateness.ElapsedMs();
        lateness.Stop();
        rows = TotalRecords(FromQ(wizard->ConvertPage->OutputMemo->toPlainText()));
        wizard->StopAndClose();
    };
    QElapsedTimer opening;
    double openMs = -1;
    const std::string source = TMyIniFile(sessionFile).ReadString("Load", "SourceFile", "");
    TLateness openLateness;
    double openReadMs = -1;
    QTimer pageRead;
    pageRead.setInterval(5);
    const auto startRun = [&] {
        // The page read the file for its preview as the session opened; the run reads it
        // afresh, as a run of a file that changed since would.
        openReadMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
        openLateness.Stop();
        std::error_code ec;
        std::filesystem::last_write_time(source, std::filesystem::file_time_type::clock::now(), ec);
        // A window that has been up a while has painted before: the first paint of a process
        // (the paint engine's threads, the fonts) is not the run's.
        wizard->ConvertPage->grab();
        lateness.Start();
        wizard->SummaryPage->NextButton()->click();
        if (stopAfterMs < 0) return;
        QTimer::singleShot(stopAfterMs, [&] {
            if (!run.IsRunning()) return;
            stopClickMs = lateness.ElapsedMs();
            wizard->ConvertPage->StopButton()->click();
        });
    };
    QObject::connect(&pageRead, &QTimer::timeout, [&] {
        for (const auto& page : wizard->Pages)
            if (UPageReads::Reading(page.get())) return;
        pageRead.stop();
        startRun();
    });
    QTimer::singleShot(0, [&] {
        openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
        openLateness.Start();
        pageRead.start();
    });
    opening.start();
    wizard->LoadSessionFile(sessionFile);
    GlobalSessionUIFactory = nullptr;
    if (workMs < 0) {
        std::fprintf(stderr, "the run did not start\n");
        return 1;
    }
    if (stopAfterMs >= 0 && stopClickMs < 0) {
        std::fprintf(stderr, "the run ended before Stop was pressed\n");
        return 1;
    }
    std::printf("open_ms=%.0f open_read_ms=%.0f open_max_ms=%.2f ", openMs, openReadMs, openLateness.MaxMs());
    lateness.Print(workMs, rows, stopClickMs < 0 ? -1 : workMs - stopClickMs);
    return rows >= 0 ? 0 : 1;
}

int RunSql(const std::string& sql) {
    TSqlForm form;
    form.SetDBObject(SourceDBObject);
    form.resize(1000, 700);
    form.show();
    form.SetSqlText(sql);
    TLateness lateness;
    double workMs = -1;
    QObject::connect(&form, &TSqlForm::RunFinished, [&] {
        workMs = lateness.ElapsedMs();
        lateness.Stop();
        QApplication::quit();
    });
    QTimer::singleShot(0, [&] {
        form.grab();
        lateness.Start();
        form.RunSql();
    });
    QApplication::exec();
    const std::string status = form.StatusText();
    lateness.Print(workMs, std::atoll(status.c_str()));
    return workMs >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s load SESSION.ldr DATABASE.db [STOP_AFTER_MS] | sql DATABASE.db SQL\n",
                     argv[0]);
        return 2;
    }
    QApplication qapp(argc, argv);
    SetDialogService(std::make_unique<TPrintedDialogs>());
    const std::string mode = argv[1];
    RegisterDatabaseClasses();
    RegisterSqliteProvider();
    TDBObjectFactory database("Sqlite");
    TStringList params;
    params.Add("dbtype=Sqlite");
    params.Add("database=" + std::string(mode == "load" && argc > 3 ? argv[3] : argv[2]));
    database.GetLogon().LoginByCmd(params);
    TDBTransferObjectFactory convert;
    convert.SetConnection(&database.GetConnection());
    SourceDBObject = TargetDBObject = &database;
    SourceConvertObjectFactory = TargetConvertObjectFactory = &convert;
    int status = 2;
    if (mode == "load" && argc > 3)
        status = RunLoad(argv[2], argc > 4 ? std::atoi(argv[4]) : -1);
    else if (mode == "sql" && argc > 3)
        status = RunSql(argv[3]);
    SourceDBObject = TargetDBObject = nullptr;
    SourceConvertObjectFactory = TargetConvertObjectFactory = nullptr;
    return status;
}
