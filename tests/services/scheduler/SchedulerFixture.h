#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/UDateTime.h"
#include "services/scheduler/UTaskScheduler.h"
#include "tests/foundation/TempDir.h"

namespace qm::test {

// The formats the schedule texts are pinned to.
inline TFormatSettings PinnedFormat() {
    TFormatSettings fs = TFormatSettings::Default();
    fs.ShortTimeFormat = "hh:nn";
    fs.ShortDateFormat = "yyyy-mm-dd";
    return fs;
}

// A scheduler over a store folder and a plain-file crontab of its own, with
// the formats pinned and the clock at 2026-12-14 10:00 (a Monday).
class TSchedulerFixture {
public:
    TSchedulerFixture() { Scheduler = Make(); }

    std::unique_ptr<TTaskScheduler> Make() const {
        auto s = std::make_unique<TTaskScheduler>(StoreFolder(), std::make_unique<TFileCrontab>(CrontabFile()));
        s->Context.Format = PinnedFormat();
        s->Context.Clock = [] { return EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0); };
        return s;
    }
    std::string StoreFolder() const { return Dir.Path("config/Quillmoor/tasks"); }
    std::string CrontabFile() const { return Dir.Path("crontab"); }
    std::string Crontab() const {
        return std::filesystem::exists(CrontabFile()) ? TTempDir::Read(CrontabFile()) : std::string();
    }
    // A saved task running `program` with one daily trigger at 09:07.
    TTaskItem& SaveDaily(const std::string& name, const std::string& program = "/bin/true") {
        TTaskItem& task = Scheduler->NewTaskItem(name);
        task.SetApplicationName(program);
        TTrigger& t = task.Triggers().Add(TTriggerType::ttDaily);
        t.SetBeginDate(EncodeDate(2026, 12, 14));
        t.SetStartTime(EncodeTime(9, 7, 0, 0));
        t.SetRepetitionInterval(1440);
        t.SetRepetitionDuration(1440);
        task.Close(true);
        return task;
    }

    TTempDir Dir;
    std::unique_ptr<TTaskScheduler> Scheduler;
};

}  // namespace qm::test
