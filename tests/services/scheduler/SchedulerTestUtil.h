#pragma once
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "foundation/Exception.h"

extern char** environ;

namespace qm::test {

// Runs the command through /bin/sh and returns its exit code. Spawned rather
// than forked: forking a sanitized test process is slow.
inline int RunShell(const std::string& command) {
    std::string sh = "/bin/sh", flag = "-c", text = command;
    char* argv[] = {sh.data(), flag.data(), text.data(), nullptr};
    pid_t pid;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The message of what the call raises; "no error" when it raises nothing.
inline std::string ErrorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace qm::test
