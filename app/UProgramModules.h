#pragma once
// The program's parts and how they find each other: the launcher opens the engine, the engine
// opens the window's module, both from the launcher's folder. Needs only the C++ runtime.
#include <climits>
#include <string>
#include <unistd.h>

namespace qm {

inline constexpr const char* kEngineModule = "libquillmoor-engine.so";
inline constexpr const char* kWindowModule = "libquillmoor-window.so";

// int QuillmoorEngineMain(exe path, parameter count, parameters): the process's exit code.
inline constexpr const char* kEngineEntry = "QuillmoorEngineMain";
using TEngineEntry = int (*)(const char* exePath, int count, const char* const* params);
// void QuillmoorInstallWindow(): makes the application's windowed road open the main window.
inline constexpr const char* kWindowEntry = "QuillmoorInstallWindow";
using TWindowEntry = void (*)();

// The running program's own file; empty when /proc does not say.
inline std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n))
                                                              : std::string();
}

// The module's path in the program's folder.
inline std::string ModuleBeside(const std::string& exePath, const char* module) {
    const std::size_t slash = exePath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exePath.substr(0, slash)) + "/" + module;
}

}  // namespace qm
