#pragma once
// AddressSanitizer's defaults for a fuzz binary; include it in the one file with the fuzz entry.
// A fuzz run spends most of its time in the sanitizer's allocator, not in the code under test:
// a small quarantine lets freed memory be used again instead of faulting in fresh pages for
// every input, and skipping the fill of new blocks spares a memset per allocation. Use after
// free within one input is still caught. ASAN_OPTIONS overrides these.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:max_malloc_fill_size=0";
}
