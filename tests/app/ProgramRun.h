#pragma once
// Starting the real program in a folder with a fault injected into the child first, and waiting
// for its exit code.
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The real program (or the program at exe) started in a folder, with what the test injects done
// in the child first.
inline pid_t StartQuillmoor(const std::vector<std::string>& args, const std::string& folder,
                            const std::function<void()>& inChild = {}, const std::string& exe = QM_QUILLMOOR_EXE) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit code of a wait status: 128 + the signal when a signal ended the process.
inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

inline int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ExitCode(status);
}

// The child's stderr into a file; with text, its stdin a pipe holding it.
inline std::function<void()> StderrTo(const std::string& file, const std::string& input = {}) {
    return [file, input] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        if (input.empty()) return;
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(125);
        if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) ::_exit(125);
        ::close(fds[1]);
        ::dup2(fds[0], 0);
    };
}

// n numbered CSV rows "i,name i" after the header "ID,NAME".
inline std::string NumberedCsv(int first, int n) {
    std::string csv = "ID,NAME\r\n";
    for (int i = first; i < first + n; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
    return csv;
}
