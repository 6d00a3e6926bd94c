/*
 * Keeps a list of scheduled tasks, each stored as a task file and a shell runner in one folder,
 * with marked crontab lines that start the runner. TTaskScheduler fills the list from the folder
 * and finds, adds and deletes tasks. TTaskItem holds the edits of one task in memory until Save
 * turns its triggers into cron lines and writes files and crontab. The id made from the task's
 * name ties the file names to the crontab marker, so a renamed task moves to a new id on Save.
 * Items keep a pointer to their scheduler, which must outlive them.
 */
#include "services/scheduler/UTaskScheduler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/UFileUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace fs = std::filesystem;
using UScheduleTime::MinuteOf;

namespace {

std::string ActionKindName(std::int32_t kind) {
    switch (kind) {
        case kActionExec: return "Start a programm";
        case kActionEmail: return "Send e-mail";
        case kActionMessage: return "Display message";
        default: return "Action " + std::to_string(kind);
    }
}

// Applied on insertion and again in Save, because actions also come from stored task files.
void CheckActionKind(std::int32_t kind) {
    if (kind != kActionExec) throw ETaskScheduler(ActionKindName(kind) + " can not be run by cron.");
}

// The runner's path as a crontab command word: quoted for the shell, with
// "%" escaped, which cron would turn into a line break.
std::string CronCommandWord(const std::string& path) {
    // A line feed in the path would split the crontab line in two, so such a path is refused
    // rather than escaped.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 32)
            throw ETaskScheduler("The task folder \"" + path + "\" holds a control character: cron cannot start it.");
    std::string word;
    // The escape is added after the quoting, so ShellQuote never sees the backslash: "50%" ends up
    // as "50\%".
    for (char c : USystemUtil::ShellQuote(path)) word += c == '%' ? std::string("\\%") : std::string(1, c);
    return word;
}

// What a file held before a save, to put back when the save fails.
class TFileBackup {
public:
    explicit TFileBackup(std::string path) : path_(std::move(path)) {
        // Unset bytes_ means that there was no file, which is not the same as an empty one:
        // Restore then deletes the path instead of writing it.
        if (::access(path_.c_str(), F_OK) == 0) bytes_ = UFileUtil::ReadFileBytes(path_);
    }
    // Called while Save handles an exception, so its own errors are swallowed and the caller gets
    // the first one.
    void Restore() const noexcept {
        try {
            if (bytes_) {
                UFileUtil::WriteFileAtomically(path_, *bytes_);
            } else {
                ::unlink(path_.c_str());
            }
        } catch (const std::exception&) {
        }
    }

private:
    std::string path_;
    std::optional<std::string> bytes_;
};

void WriteStoreFile(const std::string& path, const std::string& text, mode_t mode) {
    UFileUtil::WriteFileAtomically(path, text, mode);
    ::chmod(path.c_str(), mode);
}

// True while the process runs the runner (a pid can be taken again later).
bool RunnerLives(std::int64_t pid, const std::string& runner) {
    std::string cmdline;
    try {
        cmdline = UFileUtil::ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
    } catch (const Exception&) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < cmdline.size()) {
        // The arguments in cmdline are separated by zero bytes. The runner is an argument of
        // /bin/sh, so each piece is compared whole: in "/bin/sh", "/x/a.sh", "2" the second one
        // matches "/x/a.sh". A last piece without a zero byte ends at the end of the text.
        const std::size_t end = std::min(cmdline.find('\0', pos), cmdline.size());
        if (cmdline.compare(pos, end - pos, runner) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// Starts /bin/sh with the runner in a session of its own and lets it go: the
// intermediate child exits at once, so nothing is left to reap.
void StartDetached(const std::string& runner) {
    // Built before the fork, so that the child allocates no memory: another thread could have held
    // the heap lock at the fork, and nobody would release it in the child.
    std::string sh = "/bin/sh", script = runner;
    char* argv[] = {sh.data(), script.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) throw ETaskScheduler("Cannot start the task: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, UINT_MAX, 0);
        // The program ignores SIGPIPE; the task's shell gets the default back.
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    // This waits for the intermediate child only. How the runner itself ends is not known here;
    // Status learns it from the state file.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool CurrentUserIsAdmin() {
    if (::geteuid() == 0) return true;
    const int count = ::getgroups(0, nullptr);
    // The extra entry keeps the size above zero, as getgroups with size 0 only counts the groups
    // and fills in nothing.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)) + 1);
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    // The list from getgroups need not include the effective group, so it is added.
    groups.push_back(::getegid());
    for (gid_t gid : groups) {
        const group* g = ::getgrgid(gid);
        if (g == nullptr) continue;
        const std::string name = g->gr_name;
        if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
    return false;
}

// ---- TTaskItem ----

TTaskItem::TTaskItem(TTaskScheduler& scheduler, TTaskData data, std::string savedId)
    : scheduler_(&scheduler), triggers_(scheduler.Context), opened_(data), savedId_(std::move(savedId)) {
    // The triggers live in triggers_ alone and data_.Triggers stays empty, so code that needs the
    // whole task must call Data(), which joins the two. opened_ took its full copy in the
    // initializer list, before the triggers are cleared here.
    triggers_.Assign(data.Triggers);
    data.Triggers.clear();
    data_ = std::move(data);
}

// Moves the point that Close(false) goes back to: edits made before this call are kept from then
// on.
void TTaskItem::Open() { opened_ = Data(); }

void TTaskItem::Close(bool save) {
    if (save) {
        Save();
        return;
    }
    // Puts back the task as it was at the last Open or Save, or when it was loaded. The copy in
    // opened_ has its triggers inside, so they are split off again.
    triggers_.Assign(opened_.Triggers);
    data_ = opened_;
    data_.Triggers.clear();
}

TTaskData TTaskItem::Data() const {
    TTaskData data = data_;
    data.Triggers = triggers_.Data();
    return data;
}

TTaskAction* TTaskItem::Current() {
    // currentAction_ counts from 1. It is not adjusted when Close puts back a shorter list, so the
    // upper bound is tested on each access.
    if (currentAction_ < 1 || static_cast<std::size_t>(currentAction_) > data_.Actions.size()) return nullptr;
    return &data_.Actions[currentAction_ - 1];
}

const TTaskAction* TTaskItem::Current() const { return const_cast<TTaskItem*>(this)->Current(); }

std::string TTaskItem::ApplicationName() const { return Current() ? Current()->Program : std::string(); }
std::string TTaskItem::Parameters() const { return Current() ? Current()->Parameters : std::string(); }
std::string TTaskItem::WorkingDirectory() const { return Current() ? Current()->WorkingDirectory : std::string(); }

void TTaskItem::SetApplicationName(std::string program) {
    // InsertAction makes the new action the current one, so Current() on the next line is not
    // null. The other two setters rely on this too.
    if (Current() == nullptr) InsertAction(kActionExec);
    Current()->Program = std::move(program);
}

void TTaskItem::SetParameters(std::string parameters) {
    if (Current() == nullptr) InsertAction(kActionExec);
    Current()->Parameters = std::move(parameters);
}

void TTaskItem::SetWorkingDirectory(std::string folder) {
    if (Current() == nullptr) InsertAction(kActionExec);
    Current()->WorkingDirectory = std::move(folder);
}

void TTaskItem::InsertAction(std::int32_t kind) {
    CheckActionKind(kind);
    // The new action goes in front of the current one and becomes current. With two actions and
    // currentAction_ 2, it is inserted at index 1 and currentAction_ stays 2; with 0 it goes to
    // the front, and with 9 to the end as number 3.
    const auto at = static_cast<std::size_t>(
        std::clamp<std::int64_t>(currentAction_ - 1, 0, static_cast<std::int64_t>(data_.Actions.size())));
    TTaskAction action;
    action.Kind = kind;
    data_.Actions.insert(data_.Actions.begin() + static_cast<std::ptrdiff_t>(at), std::move(action));
    currentAction_ = static_cast<std::int32_t>(at) + 1;
}

void TTaskItem::GetActions(TStringList& details, TStringList& kindNames) const {
    details.Clear();
    kindNames.Clear();
    // Both lists get one entry per action, so the same index in each means the same action.
    for (const TTaskAction& a : data_.Actions) {
        details.Add(a.Program);
        kindNames.Add(ActionKindName(a.Kind));
    }
}

// Only the user name is kept; the password is dropped and reaches no file.
void TTaskItem::SetAccountInformation(std::string userName, std::string_view /*password*/) {
    data_.AccountName = std::move(userName);
}

TDateTime TTaskItem::NextRunTime() const {
    if (!Enabled()) return 0;
    const std::int64_t now = MinuteOf(scheduler_->Context.Clock());
    std::int64_t next = -1;
    for (std::size_t i = 0; i < triggers_.Count(); ++i) {
        // Looks for runs after the current minute, so one due in this very minute is not reported.
        // -1 means that the trigger has no further run and must not win the comparison.
        const std::int64_t run = NextRunMinute(triggers_[i].Data(), now);
        if (run >= 0 && (next < 0 || run < next)) next = run;
    }
    return next < 0 ? 0 : UScheduleTime::DateTimeOfMinute(next);
}

TDateTime TTaskItem::MostRecentRunTime() const {
    if (!Saved()) return 0;
    return UTaskStore::ReadRunState(scheduler_->PathOf(savedId_, ".state")).Start;
}

TTaskStatus TTaskItem::Status() const {
    if (Saved()) {
        const auto state = UTaskStore::ReadRunState(scheduler_->PathOf(savedId_, ".state"));
        // An unfinished state is not enough, since a killed runner may never record its end. The
        // process must exist and still have this runner among its arguments. A running task is
        // reported as running even when it is disabled.
        if (state.Pid > 0 && !state.Finished && RunnerLives(state.Pid, scheduler_->PathOf(savedId_, ".sh")))
            return TTaskStatus::ts2Running;
    }
    return Enabled() ? TTaskStatus::ts2Ready : TTaskStatus::ts2Disabled;
}

// Starts the runner as last saved, so unsaved edits have no effect. No trigger number is passed,
// unlike in the crontab lines.
void TTaskItem::Run() {
    if (!Saved()) throw ETaskScheduler("The task \"" + data_.Name + "\" must be saved before it can run.");
    StartDetached(scheduler_->PathOf(savedId_, ".sh"));
}

std::string TTaskItem::ScheduleDescription() const {
    switch (triggers_.Count()) {
        case 0: return "Task not scheduled";
        case 1: return triggers_[0].Description();
        default: return "Multiple schedule times";
    }
}

void TTaskItem::GetTriggerDescriptions(TStringList& list) const {
    list.Clear();
    if (triggers_.Count() == 0) list.Add("<Task not scheduled>");
    if (triggers_.Count() == 1) list.Add(triggers_[0].Description());
    if (triggers_.Count() < 2) return;
    for (std::size_t i = 0; i < triggers_.Count(); ++i)
        list.Add(std::to_string(i + 1) + ". " + triggers_[i].Description());
}

void TTaskItem::Save() {
    TTaskScheduler& s = *scheduler_;
    // From here on Save works on this one copy, triggers included, and it becomes opened_ at the
    // end.
    const TTaskData data = Data();
    UTaskStore::CheckTaskName(data.Name);
    const std::string id = UTaskStore::TaskId(data.Name);
    for (const std::string& other : s.StoredIds()) {
        // The task's own stored file is no clash. Beyond the name, the id is compared as well,
        // because two tasks with one id would share their files and their crontab marker.
        if (other == savedId_) continue;
        if (UUtf8::SameTextAscii(UTaskStore::ReadTaskFile(s.PathOf(other, ".task")).Name, data.Name) || other == id)
            throw ETaskScheduler("A task with the name \"" + data.Name + "\" already exists.");
    }
    if (data.Actions.empty()) throw ETaskScheduler("The task \"" + data.Name + "\" has no program to run.");
    for (const TTaskAction& a : data.Actions) {
        CheckActionKind(a.Kind);
        if (a.Program.empty()) throw ETaskScheduler("The task \"" + data.Name + "\" has no program to run.");
    }

    // Schedules first: a trigger cron cannot take stops the save before any file changes.
    const std::string runner = s.PathOf(id, ".sh");
    const std::int64_t now = MinuteOf(s.Context.Clock());
    std::vector<TRunCheck> checks;
    std::string lines;
    for (std::size_t i = 0; i < data.Triggers.size(); ++i) {
        const TCronSchedule schedule = MakeCronSchedule(data.Triggers[i], now);
        // The check at index i belongs to trigger i, and the crontab line passes i + 1 to the
        // runner, so both must come from the same loop in the same order.
        checks.push_back(schedule.Check);
        // A disabled third trigger that runs daily at 6:00 gives "# 0 6 * * *", the runner, "3"
        // and the marker. In an active line cron hands the marker to the shell, which skips it as
        // a comment.
        lines += (Enabled() ? "" : "# ") + schedule.Fields.Text() + " " + CronCommandWord(runner) + " " +
                 std::to_string(i + 1) + " " + UCrontabText::TaskMarker(id) + "\n";
    }

    s.EnsureStoreFolder();
    // Taken before the first write, or the backups would hold the new content.
    const TFileBackup taskFile(s.PathOf(id, ".task")), runnerFile(runner);
    try {
        // The files come before the crontab, so cron is not told of a runner that does not exist
        // yet. The crontab is the last thing written inside the try block, which is why putting
        // back the two files is enough when a step fails.
        WriteStoreFile(s.PathOf(id, ".task"), UTaskStore::TaskFileText(data), 0600);
        WriteStoreFile(runner, UTaskStore::RunnerText(data, s.PathOf(id, ".state"), checks), 0700);
        const std::string text = s.crontab_->Read();
        std::string updated = text;
        // After a rename the lines under the old id would otherwise stay and go on starting the
        // old runner.
        if (Saved() && savedId_ != id) updated = UCrontabText::ReplaceTaskLines(updated, savedId_, "");
        updated = UCrontabText::ReplaceTaskLines(updated, id, lines);
        if (updated != text) s.crontab_->Write(updated);
    } catch (...) {
        taskFile.Restore();
        runnerFile.Restore();
        throw;
    }
    // Done only now that the crontab no longer names the old id. A task that has never run may
    // have no state file, so the result of the rename is not checked.
    if (Saved() && savedId_ != id) {
        // Renamed: the last run goes with the task.
        ::rename(s.PathOf(savedId_, ".state").c_str(), s.PathOf(id, ".state").c_str());
        ::unlink(s.PathOf(savedId_, ".task").c_str());
        ::unlink(s.PathOf(savedId_, ".sh").c_str());
    }
    // Set only after everything succeeded; after a failed save the item still belongs to its
    // former files.
    savedId_ = id;
    opened_ = data;
}

// ---- TTaskScheduler ----

TTaskScheduler::TTaskScheduler(std::string storeFolder, std::unique_ptr<TCrontab> crontab)
    : storeFolder_(std::move(storeFolder)), crontab_(std::move(crontab)) {}

std::string TTaskScheduler::DefaultStoreFolder() { return USystemUtil::GetAppDataFolder() + "/Quillmoor/tasks"; }

std::string TTaskScheduler::PathOf(const std::string& id, const char* extension) const {
    return storeFolder_ + "/" + id + extension;
}

void TTaskScheduler::EnsureStoreFolder() const {
    UFileUtil::ForceDirectories(fs::path(storeFolder_).parent_path().string());
    ::mkdir(storeFolder_.c_str(), 0700);
    std::error_code ec;
    // The result of mkdir is not looked at, since it also fails when the folder already exists.
    // This test decides.
    if (!fs::is_directory(storeFolder_, ec)) throw ETaskScheduler("Cannot create \"" + storeFolder_ + "\"");
    ::chmod(storeFolder_.c_str(), 0700);
}

std::vector<std::string> TTaskScheduler::StoredIds() const {
    std::vector<std::string> ids;
    std::error_code ec;
    // A folder that does not exist yet sets ec and gives an empty list, not an exception.
    for (fs::directory_iterator it(storeFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The length test leaves out a file called just ".task", whose id would be empty; "a.task"
        // gives "a".
        if (file.size() > 5 && file.ends_with(".task")) ids.push_back(file.substr(0, file.size() - 5));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::unique_ptr<TTaskItem> TTaskScheduler::LoadTask(const std::string& id) {
    TTaskData data = UTaskStore::ReadTaskFile(PathOf(id, ".task"));
    // A task file without a name is listed under its id, so that it can still be found and opened.
    if (data.Name.empty()) data.Name = id;
    return std::make_unique<TTaskItem>(*this, std::move(data), id);
}

void TTaskScheduler::Refresh() {
    // Destroys the items, so references and pointers from Task, OpenTask and NewTaskItem are
    // invalid afterwards, and unsaved edits are lost.
    items_.clear();
    const std::string crontab = crontab_->Read();
    for (const std::string& id : StoredIds()) {
        auto item = LoadTask(id);
        // The crontab says whether a task is in effect: lines commented out by
        // hand disable it, and so do lines removed by hand.
        if (item->Triggers().Count() > 0) {
            const bool active = UCrontabText::TaskLinesOf(crontab, id) == UCrontabText::TTaskLines::Active;
            item->data_.VistaFlags = active ? item->data_.VistaFlags | FlagBit(tfvEnabled)
                                            : item->data_.VistaFlags & ~FlagBit(tfvEnabled);
            // Makes the corrected flag part of the starting state; otherwise Close(false) would
            // bring back the one from the file.
            item->opened_ = item->Data();
        }
        items_.push_back(std::move(item));
    }
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return UUtf8::AsciiLower(a->Name()) < UUtf8::AsciiLower(b->Name());
    });
}

TTaskItem& TTaskScheduler::Task(std::size_t i) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return *items_[i];
}

std::string TTaskScheduler::TargetComputer() const {
    // Zero-filled and read with one byte less, so the name ends in a zero byte even when it is cut
    // off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

TTaskItem* TTaskScheduler::OpenTask(std::string_view name) {
    for (const auto& item : items_)
        if (UUtf8::SameTextAscii(item->Name(), name)) return item.get();
    // A task saved since the last refresh, by this process or another.
    for (const std::string& id : StoredIds()) {
        // An item renamed in memory but not saved still has its old name on disk. Skipping its id
        // keeps the same task from being loaded a second time under that name.
        if (std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->savedId_ == id; }))
            continue;
        auto item = LoadTask(id);
        if (!UUtf8::SameTextAscii(item->Name(), name)) continue;
        // Goes to the end of the list; the order by name returns with the next Refresh.
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    return nullptr;
}

TTaskItem& TTaskScheduler::NewTaskItem(std::string_view name) {
    UTaskStore::CheckTaskName(name);
    if (OpenTask(name) != nullptr)
        throw ETaskScheduler("A task with the name \"" + std::string(name) + "\" already exists.");
    TTaskData data;
    data.Name = std::string(name);
    // The new item has no stored id, so it exists in memory only and Run refuses it until Save has
    // written it.
    items_.push_back(std::make_unique<TTaskItem>(*this, std::move(data), std::string()));
    return *items_.back();
}

void TTaskScheduler::DeleteTask(std::string_view name) {
    TTaskItem* item = OpenTask(name);
    if (item == nullptr) throw ETaskScheduler("The task \"" + std::string(name) + "\" does not exist.");
    if (item->Saved()) {
        const std::string& id = item->savedId_;
        const std::string text = crontab_->Read();
        const std::string updated = UCrontabText::ReplaceTaskLines(text, id, "");
        // The crontab goes first: if this raises, the files are still there and the remaining
        // lines still have a runner to start.
        if (updated != text) crontab_->Write(updated);
        for (const char* extension : {".task", ".sh", ".state", ".state.new"}) ::unlink(PathOf(id, extension).c_str());
    }
    // Must come last, because `id` above refers to a string inside the item that is destroyed
    // here.
    items_.erase(std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; }));
}

}  // namespace qm
