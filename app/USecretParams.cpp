/*
 * Replaces each password parameter given as "-" with a line read from the input, or adds a
 * password from the environment when the parameters name none. ResolveSecretParams walks the
 * parameters in order and calls ReadSecretLine for each "-"; a result other than Ok ends the walk
 * and goes back to the caller.
 */
#include "app/USecretParams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "foundation/UCancel.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// How long a wait for the line sleeps between two looks at the stop.
constexpr int kPollMs = 20;

void WriteToStderr(const std::string& text) {
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

// The parameter's name, trimmed and in lower case; empty without "=".
std::string NameOf(const std::string& param) {
    const std::size_t equals = param.find('=');
    if (equals == std::string::npos) return {};
    return UUtf8::AsciiLower(UStringUtil::Trim(std::string_view(param).substr(0, equals)));
}

// Takes the variable out of the environment, its bytes overwritten first: /proc/<pid>/environ
// reads the memory the process started with.
void ForgetVariable(const char* name) {
    if (char* value = std::getenv(name)) std::memset(value, 0, std::strlen(value));
    ::unsetenv(name);
}

}  // namespace

TSecretResult ReadSecretLine(int fd, std::string& line, const char* prompt) {
    line.clear();
    termios saved{};
    const bool terminal = ::isatty(fd) == 1 && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
        // Only a terminal is prompted; piped input is read silently.
        if (prompt) WriteToStderr(prompt);
    }
    TSecretResult result = TSecretResult::Ok;
    bool any = false;
    for (;;) {
        // Looked at before each wait, so a stop is noticed within about 20 ms even when no input
        // comes.
        if (UCancel::Requested()) {
            result = TSecretResult::Stopped;
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kPollMs);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        char c = 0;
        // One byte at a time, so nothing behind the line break is taken: a second "-" parameter
        // finds its own line still unread.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // An empty line counts as an answer, and so does a last line without a line break;
            // only input that ends before its first byte is NoInput.
            if (!any) result = TSecretResult::NoInput;
            break;
        }
        any = true;
        if (c == '\n') break;
        line += c;
    }
    // A line ending in "\r\n" gives the same password as one ending in "\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (terminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is still on the prompt's line.
        WriteToStderr("\n");
    }
    return result;
}

TSecretResult ResolveSecretParams(std::vector<std::string>& params, int inputFd, std::string& error) {
    bool named = false;
    for (const std::string& param : params) {
        const std::string name = NameOf(param);
        // Any value counts, "-" included: a password on the command line wins over the
        // environment.
        named = named || name == "password" || name == "oracle_password";
    }
    TSecretResult result = TSecretResult::Ok;
    for (std::string& param : params) {
        const std::string name = NameOf(param);
        if (name.find("password") == std::string::npos ||
            UStringUtil::Trim(std::string_view(param).substr(param.find('=') + 1)) != "-")
            continue;
        std::string line;
        result = ReadSecretLine(inputFd, line);
        if (result == TSecretResult::NoInput)
            error = param.substr(0, param.find('=')) + "=-: standard input holds no line for the password";
        if (result != TSecretResult::Ok) break;
        // The name stays as typed: "Password=-" and the line "abc" give "Password=abc".
        param = param.substr(0, param.find('=') + 1) + line;
        std::fill(line.begin(), line.end(), '\0');
    }
    if (const char* value = std::getenv(kPasswordVariable); value && *value && !named && result == TSecretResult::Ok)
        params.push_back(std::string("password=") + value);
    // Comes after the value was copied, since it overwrites those very bytes, and runs on failure
    // too.
    ForgetVariable(kPasswordVariable);
    return result;
}

}  // namespace qm
