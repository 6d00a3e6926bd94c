/*
 * Relays what background work reports to the window's sinks: each call copies its arguments into a
 * closure, posts it to the task's queue, and the closure repeats the call on the target. The
 * convert outputer also writes the log itself, before it posts, and takes waitingLock_ inside
 * logLock_, never the other way round. The progress monitor keeps one pending position, so that a
 * fast loop does not fill the queue. Closures refer to the targets, and the monitor's also to the
 * monitor itself, so these must outlive the calls still queued.
 */
#include "session/ui/UQueuedOutputers.h"

#include <memory>
#include <utility>

#include "session/UConvertStatus.h"
#include "session/ui/UBackgroundTask.h"

namespace qm {

// ---- TQueuedConvertOutputer

void TQueuedConvertOutputer::Reset() {
    // The closure holds the window's outputer and not this object. The log is not touched by a
    // reset.
    task_.Post([&target = target_] { target.Reset(); });
}

void TQueuedConvertOutputer::Output(const std::string& text) { OutputAs(TOutputKind::Message, text); }

void TQueuedConvertOutputer::OutputAs(TOutputKind kind, const std::string& text) {
    // Only the run itself may write to the log here. Other callers take just the short
    // waitingLock_, so a slow log write cannot hold them up.
    if (TBackgroundTask::Current() == &task_) {
        const std::lock_guard guard(logLock_);
        // Lines left by other threads go first, which keeps them ahead of a line told after them.
        WriteWaiting();
        logLines_.OutputAs(kind, text);
    } else {
        const std::lock_guard guard(waitingLock_);
        waiting_.emplace_back(kind, text);
    }
    // Posted with both locks released, and with its own copy of the text, since the caller's
    // string may be gone when the closure runs.
    task_.Post([&target = target_, kind, text] { target.OutputAs(kind, text); });
}

void TQueuedConvertOutputer::FlushLog() {
    const std::lock_guard guard(logLock_);
    WriteWaiting();
}

void TQueuedConvertOutputer::WriteWaiting() {
    std::vector<std::pair<TOutputKind, std::string>> lines;
    {
        const std::lock_guard guard(waitingLock_);
        // Taking the whole list in one swap keeps waitingLock_ free while the lines are written,
        // so a thread that adds a line meanwhile does not wait for the file.
        lines.swap(waiting_);
    }
    for (const auto& [kind, text] : lines) logLines_.OutputAs(kind, text);
}

// The same handler is called twice: at once on the log's outputer with the live status, and later
// on the window's with a copy, because the run goes on changing the original.
void TQueuedConvertOutputer::Forward(TConvertStatus& status, THandler handler, bool logged) {
    if (logged) {
        const std::lock_guard guard(logLock_);
        WriteWaiting();
        (logLines_.*handler)(&status);
    }
    // The closure shares ownership of the copy, which dies with it, so a handler must not keep the
    // pointer.
    auto copy = std::make_shared<TConvertStatus>();
    copy->Total = status.Total;
    copy->Converted = status.Converted;
    copy->Errors = status.Errors;
    copy->StartTick = status.StartTick;
    copy->EndTick = status.EndTick;
    copy->Message = status.Message;
    copy->ErrorMessage = status.ErrorMessage;
    copy->SourceDescription = status.SourceDescription;
    copy->DestDescription = status.DestDescription;
    // The start is later moved by the time spent in the queue. With StartTick 40, an event at tick
    // 100 and the closure run at 130, it becomes 40 + 30 = 70, and 130 - 70 still gives the 60
    // elapsed at the event.
    const double taken = TProgressMonitor::TickCount();
    task_.Post([&target = target_, copy, handler, taken] {
        // Elapsed time as it was when the event came, not when it is shown.
        copy->StartTick += TProgressMonitor::TickCount() - taken;
        (target.*handler)(copy.get());
    });
}

void TQueuedConvertOutputer::HandleError(TConvertStatus* status) {
    Forward(*status, &TConvertOutputer::HandleError);
}

void TQueuedConvertOutputer::HandleNotify(TConvertStatus* status) {
    Forward(*status, &TConvertOutputer::HandleNotify);
}

void TQueuedConvertOutputer::HandleStart(TConvertStatus* status) {
    Forward(*status, &TConvertOutputer::HandleStart);
}

void TQueuedConvertOutputer::HandleEnd(TConvertStatus* status) { Forward(*status, &TConvertOutputer::HandleEnd); }

// Progress writes no line; the log is left out of the record loop's path.
void TQueuedConvertOutputer::HandleProgress(TConvertStatus* status) {
    Forward(*status, &TConvertOutputer::HandleProgress, false);
}

// ---- TQueuedBatchOutputer

void TQueuedBatchOutputer::SetItemSource(const std::string& name) {
    task_.Post([&target = target_, name] { target.SetItemSource(name); });
}

void TQueuedBatchOutputer::SetItemStatus(const std::string& rating) {
    task_.Post([&target = target_, rating] { target.SetItemStatus(rating); });
}

void TQueuedBatchOutputer::SetItemRecords(std::int64_t count) {
    task_.Post([&target = target_, count] { target.SetItemRecords(count); });
}

void TQueuedBatchOutputer::SetItemDest(const std::string& name) {
    task_.Post([&target = target_, name] { target.SetItemDest(name); });
}

void TQueuedBatchOutputer::Start() {
    task_.Post([&target = target_] { target.Start(); });
}

void TQueuedBatchOutputer::SetItemCount(std::int64_t count) {
    task_.Post([&target = target_, count] { target.SetItemCount(count); });
}

void TQueuedBatchOutputer::Finish(std::int64_t totalRecords) {
    task_.Post([&target = target_, totalRecords] { target.Finish(totalRecords); });
}

void TQueuedBatchOutputer::Notify(const std::string& text) {
    task_.Post([&target = target_, text] { target.Notify(text); });
}

// ---- TQueuedProgressMonitor

TQueuedProgressMonitor::TQueuedProgressMonitor(TBackgroundTask& task, TProgressMonitor& target)
    : task_(task), target_(target) {
    // Starts from the target's own settings, because each forwarded call writes these three back
    // to the target.
    StartTime = target.StartTime;
    Step = target.Step;
    UnitWord = target.UnitWord;
}

template <class F>
void TQueuedProgressMonitor::Forward(F call) {
    // The settings are captured as they are at the report, so later changes by the work do not
    // reach a call already queued.
    task_.Post([this, call = std::move(call), start = StartTime, step = Step, unit = UnitWord] {
        target_.StartTime = start;
        target_.Step = step;
        target_.UnitWord = unit;
        call(target_);
    });
}

void TQueuedProgressMonitor::SetTotal(std::int64_t total) {
    Forward([total](TProgressMonitor& m) { m.SetTotal(total); });
}

void TQueuedProgressMonitor::Progress(std::int64_t position) {
    // Anything but kNone in the slot means a report is still queued. Progress(10), Progress(20)
    // and Progress(30) before the window gets its turn post once and show 30. A position equal to
    // kNone itself must not be passed.
    if (position_.exchange(position) != kNone) return;  // the waiting report shows this one
    // The position is read when the closure runs, not when it is posted. Reading and clearing in
    // one exchange means that a position stored just afterwards finds kNone and posts a new
    // report.
    Forward([this](TProgressMonitor& m) { m.Progress(position_.exchange(kNone)); });
}

void TQueuedProgressMonitor::Done(std::int64_t position) {
    Forward([position](TProgressMonitor& m) { m.Done(position); });
}

void TQueuedProgressMonitor::Reset() {
    Forward([](TProgressMonitor& m) { m.Reset(); });
}

void TQueuedProgressMonitor::SetTitle(const std::string& title) {
    Forward([title](TProgressMonitor& m) { m.SetTitle(title); });
}

void TQueuedProgressMonitor::SetStatus(const std::string& status) {
    Forward([status](TProgressMonitor& m) { m.SetStatus(status); });
}

}  // namespace qm
