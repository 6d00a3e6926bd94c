// The program: a launcher that needs only the C++ runtime. It hides the secret arguments before
// any other library loads, then opens the engine beside it (which opens the window's module only
// when a window is asked for), so a command-line run maps no window library.
#include <dlfcn.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/UProgramModules.h"
#include "app/main/USecretArguments.h"

int main(int argc, char** argv) {
    // Before anything else: from here on ps and /proc show no password of the command line.
    const std::vector<std::string> params = qm::TakeArgumentsHidingSecrets(argc, argv);
    std::string exe = qm::ProgramPath();
    if (exe.empty()) exe = argv[0];
    const std::string engine = qm::ModuleBeside(exe, qm::kEngineModule);
    // Global: the window's module binds to this one copy of the engine.
    void* handle = ::dlopen(engine.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    const auto entry = handle ? reinterpret_cast<qm::TEngineEntry>(::dlsym(handle, qm::kEngineEntry)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "quillmoor: cannot load the program's engine: %s\n", ::dlerror());
        return 5;
    }
    std::vector<const char*> texts;
    for (const std::string& param : params) texts.push_back(param.c_str());
    return entry(exe.c_str(), static_cast<int>(texts.size()), texts.data());
}
