/*
 * Reads and replaces the user's crontab as one text, and changes within that text only the lines
 * that end with a task's marker. Default picks the storage: a plain file when the environment
 * names one, else the `crontab` command, which RunCrontab starts, feeds and waits for. The text
 * helpers touch no storage themselves, so a caller reads the text, edits it with ReplaceTaskLines
 * and writes the result back.
 */
#include "services/scheduler/UCrontab.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "services/scheduler/UTaskTrigger.h"

extern char** environ;

namespace qm {

namespace {

struct TProcessResult {
    int ExitCode = -1;
    std::string Out, Err;
};

// Leaves -1 behind, so a second close does no harm and RunCrontab can take -1 to mean that a
// stream is finished.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Runs `crontab` with the arguments, feeding it `input` and collecting what it
// writes. Standard input is a socket so that a command that exits without
// reading it cannot stop this process with SIGPIPE.
TProcessResult RunCrontab(const std::vector<std::string>& args, std::string_view input) {
    std::vector<std::string> argvText = {"crontab"};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once every string is in place; a later insertion could move the
    // strings and leave the pointers dangling.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies that dup2 makes on 0, 1 and 2. If it also
    // inherited in[1], it would hold its own input open and wait for an end that never comes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
        throw ETaskScheduler(std::string("Cannot run crontab: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The program ignores SIGPIPE; crontab gets the default back, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    // The signal set above is ignored unless this flag is given.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "crontab", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent still held out[1] or err[1], the reads below would never reach end of file.
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (rc != 0) {
        for (int* fd : {&in[1], &out[0], &err[0]}) CloseFd(*fd);
        if (rc == ENOENT || rc == EACCES)
            throw ETaskScheduler("Cron is not installed (no crontab command): install the cron package, as root: apt-get install cron");
        throw ETaskScheduler(std::string("Cannot run crontab: ") + std::strerror(rc));
    }

    TProcessResult result;
    std::size_t written = 0;
    if (input.empty()) CloseFd(in[1]);
    char buffer[4096];
    // Ends when both outputs are at end of file, whether or not all the input was taken. Polling
    // them together keeps crontab from stalling on one full pipe while this side waits on the
    // other.
    while (out[0] >= 0 || err[0] >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        for (int fd : {out[0], err[0]})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in[1]) {
                const ssize_t w = ::send(in[1], input.data() + written, input.size() - written, MSG_NOSIGNAL);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A command that no longer reads ends only the feeding; its output and exit code
                // are still collected to explain the failure.
                if (w < 0 && errno != EINTR && errno != EAGAIN) CloseFd(in[1]);
                if (written == input.size()) CloseFd(in[1]);
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            if (r < 0 && errno == EINTR) continue;
            // A reference, so that CloseFd puts the -1 where the loop condition looks for it.
            int& fd = fds[i].fd == out[0] ? out[0] : err[0];
            if (r <= 0) {
                CloseFd(fd);
                continue;
            }
            (&fd == &out[0] ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(r));
        }
    }
    CloseFd(in[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command ended by a signal has no exit code; -1 makes the callers treat it as a failure.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Reason(const TProcessResult& r) {
    const std::string text = UStringUtil::Trim(r.Err);
    return text.empty() ? "exit code " + std::to_string(r.ExitCode) : text;
}

// One line of the text with its line feed, if any.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    // "a\nb" gives the pieces "a\n" and "b"; joined again, the pieces are exactly the text.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        f(text.substr(pos, next - pos));
        pos = next;
    }
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool IsTaskLine(std::string_view line, std::string_view marker) {
    const std::string_view body = WithoutLineEnd(line);
    // The marker is compared with its prefix, so the id "1" does not claim a line ending in "#
    // quillmoor-task 11".
    return body.size() >= marker.size() && body.substr(body.size() - marker.size()) == marker;
}

}  // namespace

std::unique_ptr<TCrontab> TCrontab::Default() {
    const char* file = std::getenv("QM_CRONTAB_FILE");
    if (file != nullptr && file[0] != '\0') return std::make_unique<TFileCrontab>(file);
    return std::make_unique<TCommandCrontab>();
}

std::string TCommandCrontab::Read() {
    const TProcessResult r = RunCrontab({"-l"}, {});
    if (r.ExitCode == 0) return r.Out;
    // A user without a crontab: cron says so and exits with 1.
    if (r.ExitCode == 1 && r.Err.find("no crontab for") != std::string::npos) return {};
    // Other failures must raise: if they passed for an empty crontab, the next save would replace
    // the user's own lines with the task's alone.
    throw ETaskScheduler("Cannot read the crontab: " + Reason(r));
}

void TCommandCrontab::Write(const std::string& text) {
    const TProcessResult r = RunCrontab({"-"}, text);
    if (r.ExitCode != 0) throw ETaskScheduler("Cannot save the crontab: " + Reason(r));
}

std::string TFileCrontab::Read() {
    if (::access(fileName_.c_str(), F_OK) != 0) return {};
    return UFileUtil::ReadFileBytes(fileName_);
}

void TFileCrontab::Write(const std::string& text) { UFileUtil::WriteFileAtomically(fileName_, text, 0600); }

namespace UCrontabText {

std::string TaskMarker(std::string_view id) { return "# quillmoor-task " + std::string(id); }

std::string ReplaceTaskLines(std::string_view text, std::string_view id, std::string_view lines) {
    const std::string marker = TaskMarker(id);
    std::string result;
    bool placed = false;
    ForEachLine(text, [&](std::string_view line) {
        // If the second and fourth of five lines are the task's, `lines` goes in at the second and
        // the fourth is dropped. With empty `lines` this deletes the task.
        if (!IsTaskLine(line, marker)) {
            result += line;
        } else if (!placed) {
            result += lines;
            placed = true;
        }
    });
    if (!placed && !lines.empty()) {
        // Without this line feed the first new line would be joined to an unfinished last line.
        if (!result.empty() && result.back() != '\n') result += '\n';
        result += lines;
    }
    return result;
}

TTaskLines TaskLinesOf(std::string_view text, std::string_view id) {
    const std::string marker = TaskMarker(id);
    TTaskLines state = TTaskLines::None;
    ForEachLine(text, [&](std::string_view line) {
        if (!IsTaskLine(line, marker)) return;
        const std::string body = UStringUtil::Trim(line);
        // One line in effect is enough: a commented line followed by a plain one gives Active, and
        // a later commented line cannot lower that, as Disabled is set only from None.
        if (!body.empty() && body[0] != '#') {
            state = TTaskLines::Active;
        } else if (state == TTaskLines::None) {
            state = TTaskLines::Disabled;
        }
    });
    return state;
}

}  // namespace UCrontabText

}  // namespace qm
