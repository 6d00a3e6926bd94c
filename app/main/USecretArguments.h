#pragma once
// Needs nothing beyond the C++ runtime: the program runs it before any other library loads.
#include <cstring>
#include <string>

namespace qm {

// Overwrites the value of every "...password=" argument with '*' in the
// process's own argument memory, as database clients do, so that ps and
// /proc/<pid>/cmdline no longer show it.
inline void HideSecretArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* equals = std::strchr(argv[i], '=');
        if (!equals) continue;
        // The name without the blanks and control characters around it, in lower case.
        const char* first = argv[i];
        const char* last = equals;
        while (first < last && static_cast<unsigned char>(*first) <= ' ') ++first;
        while (last > first && static_cast<unsigned char>(last[-1]) <= ' ') --last;
        std::string name(first, last);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name.find("password") == std::string::npos) continue;
        for (char* c = equals + 1; *c; ++c) *c = '*';
    }
}

}  // namespace qm
