#pragma once
// Runs a shell command for a test and takes what it prints: the way the tests ask readers we
// did not write (Debian's python3 and its modules) what a file holds.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qm::test {

struct TCommandResult {
    std::string Output;  // standard output, and standard error where the command sends it there
    int ExitCode = -1;   // -1 when the command could not start or was killed
};

inline TCommandResult RunCommand(const std::string& command) {
    TCommandResult result;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.Output.append(chunk, n);
        const int status = ::pclose(pipe);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

}  // namespace qm::test
