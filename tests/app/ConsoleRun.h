#pragma once
// Running the real program and reading what it wrote to stdout and stderr, with stderr a pipe
// or a terminal (a pseudo-terminal in raw mode, so its bytes arrive unchanged).
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "ProgramRun.h"

struct TConsoleRun {
    int ExitCode = -1;  // 128 + the signal when a signal ended it
    std::string Out;
    std::string Err;
};

enum class TStderr { Pipe, Terminal };

inline TConsoleRun RunQuillmoorConsole(const std::vector<std::string>& args, const std::string& folder,
                                       TStderr stderrKind = TStderr::Pipe) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    if (stderrKind == TStderr::Terminal) {
        if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) return {};
        for (const int fd : err) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        termios raw{};
        ::tcgetattr(err[1], &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(err[1], TCSANOW, &raw);
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(QM_QUILLMOOR_EXE)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(QM_QUILLMOOR_EXE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    TConsoleRun run;
    // Both read at once, so that neither fills up while the program writes the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.Out, &run.Err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(fds[i].fd);  // end of the pipe, or EIO once a terminal's last writer is gone
            fds[i].fd = -1;
            --open;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

