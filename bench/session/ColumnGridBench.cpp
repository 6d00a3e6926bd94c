// The first paint of a column grid (check, text, list, combo and button
// columns) of 1,000,000 rows against one of 1,000. Goal: no more than 1.5
// times the small grid's time: rows hold no widgets and are laid out by a
// fixed row height, so the paint depends on what is on screen only.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "BenchQt.h"
#include "platform/ui/UColumnGrid.h"

namespace {

using namespace qm;

std::unique_ptr<TColumnGrid> FilledGrid(int rows) {
    auto grid = std::make_unique<TColumnGrid>();
    grid->resize(600, 400);
    grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    grid->addColumn(TGridColumnKind::Text, "clmFileData", "File Column", 120);
    grid->addColumn(TGridColumnKind::List, "clmFieldName", "Table Field", 120)->setItems({"ID", "NAME", "CITY"});
    grid->addColumn(TGridColumnKind::Combo, "clmDataFormat", "Date/Number Format", 120);
    grid->addColumn(TGridColumnKind::Button, "clmNullIf", "NULLIF", 80);
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        grid->setChecked(0, r, r % 2 == 0);
        grid->setCellText(1, r, QStringLiteral("Column_%1").arg(r));
        grid->setCellNumber(2, r, r % 3);
    }
    return grid;
}

void BM_ColumnGridFirstPaint(benchmark::State& state) {
    bench::OffscreenApp();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TColumnGrid> grid = FilledGrid(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        grid->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(grid->grab());
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_ColumnGridFirstPaint)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
