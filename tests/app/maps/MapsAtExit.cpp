// Preloaded into a run of the real program: when the process ends, copies its
// /proc/self/maps into the file QM_MAPS_AT_EXIT names, so a test sees every
// library the run mapped, also those opened late.
#include <cstdio>
#include <cstdlib>

__attribute__((destructor)) static void WriteMapsAtExit() {
    const char* target = std::getenv("QM_MAPS_AT_EXIT");
    if (!target) return;
    std::FILE* in = std::fopen("/proc/self/maps", "rb");
    std::FILE* out = std::fopen(target, "wb");
    if (in && out) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}
