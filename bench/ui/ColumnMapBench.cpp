// The column map of a page with 2,000 and 20,000 source columns: filling the
// grid from the models, saving it back, and checking it (Validate looks for
// a repeated target once per row). Goal: 20,000 columns within 12 times the
// time of 2,000.
#include <benchmark/benchmark.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "BenchQt.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/UFieldMapView.h"

namespace {

using namespace qm;

// The overrides do nothing, so no file or reader stands behind this source. The benchmark uses it
// for the column names and the MapColumns flag that TMap sets.
class TBenchSource : public TSourceOptions {
    QM_CLASS(TBenchSource)
public:
    void CreateDataReader() override {}
    void ConfigDataReader() override {}
    std::string GetSourceDescription() override { return {}; }
    std::string GetSourceShortName() override { return {}; }
    void SetSourceName(const std::string&) override {}
    void SetProperty(const std::string&, const std::string&) override {}
    std::string GetProperty(const std::string&) override { return {}; }
};

// Its overrides are empty as well, which keeps file and writer work out of the measured time.
class TBenchDest : public TDestOptions {
    QM_CLASS(TBenchDest)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    void CreateDataWriters() override {}
    void PrepareDataWriter() override {}
    void RefreshAfterNTo1First(const TStringList&) override {}
    std::string SummaryText() override { return {}; }
    std::string GetDestShortName() override { return {}; }
    void AddDefaultItems() override {}
};

// The target lives as text in the grid cell, so each read or write of it includes a conversion
// between Qt's string and std::string.
class TBenchView : public TFieldMapView {
public:
    using TFieldMapView::TFieldMapView;
    std::string GetTargetField(int row) override { return FromQ(Grid->cellText(colTarget, row)); }
    void SetTargetField(int row, const std::string& field) override { Grid->setCellText(colTarget, row, ToQ(field)); }
};

// Every source column to a field of its own name.
class TBenchController : public TFieldMapController {
public:
    void InitUI(TUIPackage* package) override {
        // The view is built on the package's controls, so BindControls has to come before the
        // package is handed to the controller, as TMap does.
        View = std::make_unique<TBenchView>(*CastPartPackage<TFieldMapUIPackage>(package));
    }
    void FillRows() override {
        TFieldMapView& view = *FieldMapView();
        // The rows must exist before the loop fills them. Row r belongs to source column r.
        view.SetRowCount(static_cast<int>(SourceOptions->OriginColumnNames.Count()));
        for (int r = 0; r < view.GetRowCount(); ++r) {
            const std::string& name = SourceOptions->OriginColumnNames[static_cast<std::size_t>(r)];
            view.SetRowIncluded(r, true);
            view.SetRowSource(r, name);
            // The source names are all different, so no target repeats and Validate has no
            // duplicate to find in any row.
            view.SetRowTarget(r, name);
        }
    }
    // Left empty, like the two handlers below, so that target choices and reactions to a changed
    // source or destination add nothing to the times.
    void FillTargetChoices() override {}
    void SourceSetChanged() override {}
    void DestSetChanged() override {}
};

// Members are destroyed in reverse order: the controller goes first, then the options and the
// package it holds pointers to, and the page with its widgets last. Keep the controller declared
// last.
struct TMap {
    explicit TMap(int columns) {
        page.setObjectName("BenchDlg");
        auto* layout = new QVBoxLayout(&page);
        // Created without a parent; adding it to the page's layout makes the page its owner, as
        // with the buttons below.
        auto* grid = new TColumnGrid;
        grid->setObjectName("grdFields");
        grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
        grid->addColumn(TGridColumnKind::Text, "clmSourceColumn", "Source Column", 120);
        grid->addColumn(TGridColumnKind::Text, "clmDestColumn", "Destination Column", 120);
        grid->addColumn(TGridColumnKind::Combo, "clmDataFormat", "Date Format", 80);
        grid->addColumn(TGridColumnKind::Text, "clmNullIf", "NullIf", 60);
        layout->addWidget(grid);
        for (const char* name : {"btnSelectAll", "btnSelectNone"}) {
            auto* button = new QPushButton(name);
            button->setObjectName(name);
            layout->addWidget(button);
        }
        package.BindControls(&page);
        // Gives Column_0 to Column_1999 for 2,000 columns. The list is complete before the
        // controller sees the source.
        for (int c = 0; c < columns; ++c) source.OriginColumnNames.Add("Column_" + std::to_string(c));
        source.MapColumns = true;
        controller.SetSourceOptions(&source);
        controller.SetDestOptions(&dest);
        controller.SetUIPackage(&package);
    }
    QWidget page;
    TFieldMapUIPackage package;
    TBenchSource source;
    TBenchDest dest;
    TBenchController controller;
};

void BM_ColumnMapFillSaveValidate(benchmark::State& state) {
    // Qt needs its application object before any widget, so this comes before TMap, which holds a
    // QWidget.
    bench::OffscreenApp();
    TMap map(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // All passes share one map, built outside the timing, so from the second pass on the load
        // meets a grid that is already filled.
        map.controller.LoadSessionOptions();
        map.controller.SaveSessionOptions();
        benchmark::DoNotOptimize(map.controller.FieldMapView()->Validate());
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}

// Each step alone, to tell the grid's and the check's share from the models'.
void BM_ColumnMapFill(benchmark::State& state) {
    bench::OffscreenApp();
    TMap map(static_cast<int>(state.range(0)));
    for (auto _ : state) map.controller.LoadSessionOptions();
}

void BM_ColumnMapSave(benchmark::State& state) {
    bench::OffscreenApp();
    TMap map(static_cast<int>(state.range(0)));
    // Fills the grid once, untimed, so that the loop has rows to save.
    map.controller.LoadSessionOptions();
    for (auto _ : state) map.controller.SaveSessionOptions();
}

void BM_ColumnMapValidate(benchmark::State& state) {
    bench::OffscreenApp();
    TMap map(static_cast<int>(state.range(0)));
    // Validate checks what is in the grid, so the rows are loaded first, outside the timing.
    map.controller.LoadSessionOptions();
    for (auto _ : state) benchmark::DoNotOptimize(map.controller.FieldMapView()->Validate());
}

}  // namespace

// Ten times the columns should cost about ten times the time, and the goal of 12 leaves a little
// room: 5 ms for 2,000 allows 60 ms for 20,000. Comparing every row with every other would come to
// about 100 times.
BENCHMARK(BM_ColumnMapFillSaveValidate)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnMapFill)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnMapSave)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnMapValidate)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
