/*
 * Turns a task into the text of its ini-style file and back, and builds the shell script that cron
 * starts for it. The writer and the reader must agree on section and key names, so a key renamed
 * on one side has to change on the other too. The generated runner leaves Start, Pid and ExitCode
 * lines in a state file, which ReadRunState parses to tell an unfinished run from a finished one.
 * The text functions only return strings; storing them is left to the caller.
 */
#include "services/scheduler/UTaskStore.h"

#include <charconv>
#include <cstdio>

#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UParameterUtil.h"
#include "foundation/USystemUtil.h"

namespace qm::UTaskStore {

namespace {

// Entry i names TimeSettings[i] when writing and when reading, so reordering this list would put
// values from stored files into the wrong settings.
const char* const kTimeSettingKeys[6] = {"ExecutionTimeLimit",     "RestartInterval", "RestartCount",
                                         "DeleteExpiredTaskAfter", "IdleDuration",    "IdleWaitTimeout"};

// Values are written in double quotes, which reading drops again, with
// backslash, CR and LF escaped: every text comes back as it was.
std::string Escape(std::string_view value) {
    std::string text = "\"";
    // The backslash is escaped as well, or a text that really holds a backslash and an n would
    // come back as a line feed.
    for (char c : value) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string Unescape(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            value += text[i];
            continue;
        }
        const char c = text[++i];
        // Both characters of a pair are consumed, so an escaped backslash followed by n yields a
        // backslash and an n, not a line feed. Other escaped characters stand for themselves.
        value += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return value;
}

// Collects the file text in call order. Keys belong to the section opened last, so Section comes
// before its Text and Number calls.
class TTaskFileWriter {
public:
    void Section(const std::string& name) { text_ += (text_.empty() ? "[" : "\r\n[") + name + "]\r\n"; }
    void Text(const char* key, std::string_view value) { text_ += std::string(key) + "=" + Escape(value) + "\r\n"; }
    // The 64-bit parameter keeps an unsigned 32-bit mask positive even with its top bit set; the
    // reader accepts no minus sign for unsigned fields.
    void Number(const char* key, std::int64_t value) { text_ += std::string(key) + "=" + std::to_string(value) + "\r\n"; }
    const std::string& Result() const { return text_; }

private:
    std::string text_;
};

class TTaskFileReader {
public:
    explicit TTaskFileReader(const std::string& fileName) : ini_(fileName) {}
    bool HasSection(const std::string& section) const { return ini_.SectionExists(section); }
    std::string Text(const std::string& section, const char* key) const {
        return Unescape(ini_.ReadString(section, key, ""));
    }
    // Changes value only when the whole text is a number that fits T, so the caller's default
    // survives a missing key, "12x" or an overflow.
    template <typename T>
    void Number(const std::string& section, const char* key, T& value) const {
        const std::string text = ini_.ReadString(section, key, "");
        T parsed{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) value = parsed;
    }

private:
    TMyIniFile ini_;
};

std::string DateText(std::int64_t day) {
    int y, m, d;
    UScheduleTime::DateOf(day, y, m, d);
    // Holds three ints of any value: 3 * 11 characters with signs, two dashes and the ending zero
    // make 36.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

std::string TimeText(std::int32_t minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

void ReadDate(const std::string& text, std::int64_t& day) {
    int y, m, d;
    TDateTime date;
    // TryEncodeDate turns down days the calendar lacks, such as 2023-02-30; day then keeps its
    // earlier value.
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) == 3 && TryEncodeDate(y, m, d, date))
        day = UScheduleTime::DayOf(y, m, d);
}

void ReadTime(const std::string& text, std::int32_t& minute) {
    int h, m;
    // "09:07" gives 9 * 60 + 7 = 547, while "24:00" is refused and leaves minute as it was.
    if (std::sscanf(text.c_str(), "%d:%d", &h, &m) == 2 && h >= 0 && h < 24 && m >= 0 && m < 60) minute = h * 60 + m;
}

// A word the shell would take for an option gets a "./" in front.
std::string ShellWord(std::string_view text) {
    // Quoting alone would not help, since cd and exec still see the leading dash; ./-x names the
    // same relative path as -x.
    return USystemUtil::ShellQuote(!text.empty() && text[0] == '-' ? "./" + std::string(text) : std::string(text));
}

// Builds "(cd FOLDER && exec PROGRAM ARG ...)". The parentheses start a subshell, so the folder
// change does not reach the next action and exec does not replace the runner itself. If cd fails,
// the program is skipped and the failure becomes the action's exit code.
std::string ProgramLine(const TTaskAction& action) {
    std::string line = "(";
    if (!action.WorkingDirectory.empty()) line += "cd " + ShellWord(action.WorkingDirectory) + " && ";
    line += "exec " + ShellWord(action.Program);
    std::string token;
    std::size_t pos = 0;
    for (;;) {
        pos = UParameterUtil::GetParamStr(action.Parameters, pos, token);
        if (token.empty()) break;
        // Quoted one by one, so the shell neither splits nor expands a parameter. No "./" is added
        // here, as a leading dash is meant for the program.
        line += " " + USystemUtil::ShellQuote(token);
    }
    return line + ")\n";
}

}  // namespace

// The underscore is escaped too, which keeps ids of different names apart: "a b" gives a_20b,
// while a name that already reads a_20b gives a_5f20b.
std::string TaskId(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (char c : name) {
        // Unsigned, so that bytes from 128 up do not give a negative index into hex.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '.' || b == '-') {
            id += c;
        } else {
            id += '_';
            id += hex[b >> 4];
            id += hex[b & 15];
        }
    }
    return id;
}

// The limit applies to the id, where an escaped byte takes three characters: 80 spaces make 240
// and pass, 81 make 243 and are refused. The ten characters of ".state.new" bring the longest file
// name to 250.
void CheckTaskName(std::string_view name) {
    if (name.empty()) throw ETaskScheduler("Invalid task name: it is empty.");
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) throw ETaskScheduler("Invalid task name: it holds a control character.");
    }
    // The id names files: <id>.state.new must fit in a file name.
    if (TaskId(name).size() > 240) throw ETaskScheduler("Invalid task name: it is too long.");
}

// Trigger fields are written whatever the kind, so values the current kind does not use survive a
// save and reload.
std::string TaskFileText(const TTaskData& task) {
    TTaskFileWriter w;
    w.Section("Task");
    w.Text("Name", task.Name);
    w.Text("Comment", task.Comment);
    w.Text("Creator", task.Creator);
    w.Text("AccountName", task.AccountName);
    w.Number("RunLevel", task.RunLevel);
    w.Number("Flags", task.Flags);
    w.Number("VistaFlags", task.VistaFlags);
    for (std::size_t i = 0; i < task.TimeSettings.size(); ++i) w.Text(kTimeSettingKeys[i], task.TimeSettings[i]);
    for (std::size_t i = 0; i < task.Actions.size(); ++i) {
        const TTaskAction& a = task.Actions[i];
        w.Section("Action" + std::to_string(i + 1));
        w.Number("Kind", a.Kind);
        w.Text("Program", a.Program);
        w.Text("Parameters", a.Parameters);
        w.Text("WorkingDirectory", a.WorkingDirectory);
    }
    for (std::size_t i = 0; i < task.Triggers.size(); ++i) {
        const TTriggerData& t = task.Triggers[i];
        w.Section("Trigger" + std::to_string(i + 1));
        w.Number("Kind", static_cast<std::int32_t>(t.Kind));
        w.Text("BeginDate", DateText(t.BeginDay));
        w.Text("StartTime", TimeText(t.StartMinute));
        w.Number("RepetitionInterval", t.RepetitionInterval);
        w.Number("RepetitionDuration", t.RepetitionDuration);
        w.Number("DaysInterval", t.Details.DaysInterval);
        w.Number("WeeksInterval", t.Details.WeeksInterval);
        w.Number("DaysOfTheWeek", t.Details.DaysOfTheWeek);
        w.Number("Days", t.Details.Days);
        w.Number("Months", t.Details.Months);
        w.Number("WhichWeek", t.Details.WhichWeek);
        w.Text("UserName", t.UserName);
        w.Number("ConnectionKind", t.ConnectionKind);
    }
    return w.Result();
}

TTaskData ReadTaskFile(const std::string& fileName) {
    const TTaskFileReader r(fileName);
    TTaskData task;
    task.Name = r.Text("Task", "Name");
    task.Comment = r.Text("Task", "Comment");
    task.Creator = r.Text("Task", "Creator");
    task.AccountName = r.Text("Task", "AccountName");
    r.Number("Task", "RunLevel", task.RunLevel);
    r.Number("Task", "Flags", task.Flags);
    r.Number("Task", "VistaFlags", task.VistaFlags);
    for (std::size_t i = 0; i < task.TimeSettings.size(); ++i)
        task.TimeSettings[i] = r.Text("Task", kTimeSettingKeys[i]);
    // No count is stored: reading stops at the first missing number, so sections must be numbered
    // from 1 without gaps. With Action1 and Action3 present, only Action1 is loaded.
    for (int i = 1; r.HasSection("Action" + std::to_string(i)); ++i) {
        const std::string s = "Action" + std::to_string(i);
        TTaskAction a;
        r.Number(s, "Kind", a.Kind);
        a.Program = r.Text(s, "Program");
        a.Parameters = r.Text(s, "Parameters");
        a.WorkingDirectory = r.Text(s, "WorkingDirectory");
        task.Actions.push_back(std::move(a));
    }
    for (int i = 1; r.HasSection("Trigger" + std::to_string(i)); ++i) {
        const std::string s = "Trigger" + std::to_string(i);
        TTriggerData t;
        // Read through a plain integer, as from_chars does not take an enum. A number outside the
        // enum is kept, and KindText shows it as "Trigger n".
        std::int32_t kind = 0;
        r.Number(s, "Kind", kind);
        t.Kind = static_cast<TTriggerType>(kind);
        ReadDate(r.Text(s, "BeginDate"), t.BeginDay);
        ReadTime(r.Text(s, "StartTime"), t.StartMinute);
        r.Number(s, "RepetitionInterval", t.RepetitionInterval);
        r.Number(s, "RepetitionDuration", t.RepetitionDuration);
        r.Number(s, "DaysInterval", t.Details.DaysInterval);
        r.Number(s, "WeeksInterval", t.Details.WeeksInterval);
        r.Number(s, "DaysOfTheWeek", t.Details.DaysOfTheWeek);
        r.Number(s, "Days", t.Details.Days);
        r.Number(s, "Months", t.Details.Months);
        r.Number(s, "WhichWeek", t.Details.WhichWeek);
        t.UserName = r.Text(s, "UserName");
        r.Number(s, "ConnectionKind", t.ConnectionKind);
        task.Triggers.push_back(std::move(t));
    }
    return task;
}

std::string RunnerText(const TTaskData& task, const std::string& stateFile, const std::vector<TRunCheck>& checks) {
    std::string text =
        "#!/bin/sh\n"
        "# A scheduled task of Quillmoor: cron starts it with the number of the trigger\n"
        "# that fired, \"Run\" without one. Saving the task writes this file anew.\n"
        "state=" + USystemUtil::ShellQuote(stateFile) + "\n"
        "if [ $# -gt 0 ]; then\n"
        "trigger=$1\n" + ShellClockLines() +
        "case $trigger in\n";
    // Builds one case branch per trigger, numbered from 1, so checks must be in the order of the
    // task's triggers. An empty check lets its trigger run whenever cron fires it. A failed check
    // exits with 0 before the state file is touched, so the record of the last real run stays.
    for (std::size_t i = 0; i < checks.size(); ++i) {
        text += std::to_string(i + 1) + ")";
        if (!checks[i].Empty()) text += " [ $((" + checks[i].ShellExpression() + ")) -eq 1 ] || exit 0";
        text += " ;;\n";
    }
    // An unknown trigger number also ends quietly. The state goes to a side file and is then
    // renamed, so a reader finds either the old record or the new one, not half of it. code starts
    // at 0 for a task without actions.
    text +=
        "*) exit 0 ;;\n"
        "esac\n"
        "fi\n"
        "started=$(date '+%Y-%m-%d %H:%M:%S')\n"
        "printf 'Start=%s\\nPid=%s\\n' \"$started\" \"$$\" >\"$state.new\" && mv -f \"$state.new\" \"$state\"\n"
        "code=0\n";
    // A failing program does not stop the ones after it; code is overwritten each time and ends as
    // the last one's.
    for (const TTaskAction& action : task.Actions) {
        text += ProgramLine(action);
        text += "code=$?\n";
    }
    // Start and Pid are repeated because this record replaces the first; started was taken once,
    // so both show the same time.
    text +=
        "printf 'Start=%s\\nPid=%s\\nExitCode=%s\\n' \"$started\" \"$$\" \"$code\" >\"$state.new\" && "
        "mv -f \"$state.new\" \"$state\"\n"
        "exit \"$code\"\n";
    return text;
}

// Start stays 0 unless all six numbers are present and form a valid date and time. Unknown keys
// and lines without "=" are skipped.
TRunState ReadRunState(const std::string& fileName) {
    TRunState state;
    std::string text;
    try {
        text = UFileUtil::ReadFileBytes(fileName);
    } catch (const Exception&) {
        return state;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line feed; pos then moves past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        int y, mo, d, h, mi, s;
        TDateTime date, time;
        if (key == "Start" && std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6 &&
            TryEncodeDate(y, mo, d, date) && TryEncodeTime(h, mi, s, 0, time)) {
            state.Start = date + time;
        } else if (key == "Pid") {
            std::from_chars(value.data(), value.data() + value.size(), state.Pid);
        } else if (key == "ExitCode") {
            // The runner writes ExitCode only at its end, so a record without one, or with one
            // that does not parse, counts as unfinished. An exit code of 0 still sets Finished.
            state.Finished = std::from_chars(value.data(), value.data() + value.size(), state.ExitCode).ec == std::errc();
        }
    }
    return state;
}

}  // namespace qm::UTaskStore
