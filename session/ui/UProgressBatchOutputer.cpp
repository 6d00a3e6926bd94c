/*
 * Turns the events of a run of several items into moves of one progress bar. Start clears the
 * counts and SetItemCount sets the total; after that each item begins with SetItemSource, and its
 * later events redraw through Refresh.
 */
#include "session/ui/UProgressBatchOutputer.h"

namespace qm {

TProgressBatchOutputer::TProgressBatchOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel,
                                         QLabel* percentLabel, const std::string& unitWord) {
    Monitor->SetControls(bar, statusLabel, titleLabel, percentLabel);
    Monitor->UnitWord = unitWord;
    Monitor->SetStep(1);
}

void TProgressBatchOutputer::Start() {
    Monitor->Reset();
    Monitor->StartTime = Monitor->Clock();
    Source.clear();
    Dest.clear();
    Done = 0;
    Records = 0;
}

void TProgressBatchOutputer::SetItemCount(std::int64_t count) {
    Monitor->SetTotal(count);
    ItemTotal = count;
    // Long runs redraw about a hundred times, rounded up: 1001 items give a step of 11, 2500 a
    // step of 25.
    if (count > 1000) Monitor->SetStep(static_cast<std::int32_t>((count + 99) / 100));
}

void TProgressBatchOutputer::SetItemSource(const std::string& name) {
    Source = name;
    // Without this the previous item's destination would let Refresh draw before the new one is
    // known.
    Dest.clear();
    Records = 0;
}

void TProgressBatchOutputer::SetItemStatus(const std::string& rating) {
    // Any rating other than "Failed" counts as done.
    if (rating != "Failed") ++Done;
    Refresh();
}

void TProgressBatchOutputer::SetItemRecords(std::int64_t count) {
    Records = count;
    Refresh();
}

void TProgressBatchOutputer::SetItemDest(const std::string& name) {
    Dest = name;
    Refresh();
}

void TProgressBatchOutputer::Refresh() {
    // Status and records may arrive before the destination; Done is kept meanwhile and shown once
    // both names are set.
    if (!Source.empty() && !Dest.empty()) Monitor->Progress(Done);
}

void TProgressBatchOutputer::Finish(std::int64_t totalRecords) {
    Monitor->AppendStatus("Total Records: " + std::to_string(totalRecords));
}

}  // namespace qm
