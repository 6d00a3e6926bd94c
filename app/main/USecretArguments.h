#pragma once
// The first thing the program does: its parameters are copied out of the process's arguments,
// and a password given there ("password=", "oracle_password=" and any other name holding
// "password") is overwritten in the argument memory, which ps and /proc/<pid>/cmdline read.
// Self-contained (the C++ library only), so that it runs before anything of the program's own.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What a hidden password shows instead: always these eight characters, whatever its length.
inline constexpr std::string_view kSecretArgumentMask = "********";

// The name of "name=value" (trimmed, lower case) holds "password", and the value is a secret:
// not empty, and not "-" (read from standard input).
inline bool IsSecretArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return false;
    std::string name;
    for (const char c : argument.substr(0, equals))
        if (c != ' ' && c != '\t') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = argument.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return name.find("password") != std::string::npos && !value.empty() && value != "-";
}

// The parameters (argv[1] on), then every secret value in argv replaced by the mask. The
// arguments after a shortened one move up, so that the mask's length tells nothing; the freed
// bytes at the end become NULs. argv points at the moved arguments afterwards.
inline std::vector<std::string> TakeArgumentsHidingSecrets(int argc, char** argv) {
    std::vector<std::string> params;
    if (argc <= 0 || argv == nullptr || argv[0] == nullptr) return params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
    bool any = false;
    for (int i = 1; i < argc && !any; ++i) any = IsSecretArgument(argv[i]);
    if (!any) return params;
    // The texts as they are to stand, and the bytes the kernel shows: one block from argv[0]'s
    // start to the end of the last argument, when the arguments lie end to end (as exec leaves
    // them); else each is masked within its own bytes.
    std::vector<std::string> shown;
    bool contiguous = true;
    char* start = argv[0];
    char* end = start;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        contiguous = contiguous && argv[i] == end;
        end = argv[i] + argument.size() + 1;
        if (i == 0 || !IsSecretArgument(argument)) {
            shown.emplace_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        shown.push_back(std::string(argument.substr(0, equals + 1)) + std::string(kSecretArgumentMask));
    }
    std::size_t needed = 0;
    for (const std::string& text : shown) needed += text.size() + 1;
    if (contiguous && needed <= static_cast<std::size_t>(end - start)) {
        char* at = start;
        for (int i = 0; i < argc; ++i) {
            const std::string& text = shown[static_cast<std::size_t>(i)];
            std::memmove(at, text.data(), text.size());
            at[text.size()] = '\0';
            argv[i] = at;
            at += text.size() + 1;
        }
        std::memset(at, 0, static_cast<std::size_t>(end - at));
        return params;
    }
    // No room for the whole mask (a password shorter than it): each value is masked in place.
    for (int i = 1; i < argc; ++i) {
        if (!IsSecretArgument(argv[i])) continue;
        char* value = std::strchr(argv[i], '=') + 1;
        for (std::size_t k = 0; value[k] != '\0'; ++k) value[k] = k < kSecretArgumentMask.size() ? '*' : '\0';
    }
    return params;
}

}  // namespace qm
