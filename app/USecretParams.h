#pragma once
#include <string>
#include <vector>

namespace qm {

// The environment variable that may hold the logon's password (the safe form for scripts).
inline constexpr const char* kPasswordVariable = "QUILLMOOR_PASSWORD";

enum class TSecretResult {
    Ok,
    Stopped,  // SIGINT, SIGTERM (UCancel) while waiting for the line
    NoInput,  // standard input ended before a line began
};

// One line without its line end (LF or CR LF) from the descriptor, read byte by byte so that
// nothing after it is taken. On a terminal the prompt goes to stderr and the line is read
// without echo. The wait looks at the stop (UCancel) every few milliseconds.
TSecretResult ReadSecretLine(int fd, std::string& line, const char* prompt = "Password: ");

// Gives the password parameters their values before anything uses them: a "name=-" whose name
// holds "password" reads its value as one line from the descriptor (standard input); without a
// "password" or "oracle_password" parameter, QUILLMOOR_PASSWORD's value becomes "password=".
// The variable always leaves the environment, its bytes overwritten, so that no program started
// later inherits it. error says what failed for NoInput.
TSecretResult ResolveSecretParams(std::vector<std::string>& params, int inputFd, std::string& error);

}  // namespace qm
