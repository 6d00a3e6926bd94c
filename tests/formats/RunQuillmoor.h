#pragma once
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// The exit code of the real program for a command line.
inline int RunQuillmoor(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QM_QUILLMOOR_EXE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, QM_QUILLMOOR_EXE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
