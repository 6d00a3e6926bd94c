#pragma once
// A file system in front of SQLite's default one, for tests that inject faults into its files
// (a full disk, a failing write): each file forwards every call to the real file behind it,
// except the methods a test replaces.
#include <sqlite3.h>

namespace qm::test {

struct TShimFile {
    sqlite3_file Base;
    int OpenFlags;  // what the file was opened as: SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_WAL, ...
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

inline TShimFile* Shim(sqlite3_file* f) {
    return reinterpret_cast<TShimFile*>(f);
}

// The real file's method with the same arguments.
template <auto Method, class... A>
auto Forward(sqlite3_file* f, A... args) {
    return (Shim(f)->Real()->pMethods->*Method)(Shim(f)->Real(), args...);
}

// Methods that forward every call, never mapping the file, so that every page goes through
// xRead and xWrite; a test changes the ones it injects faults into.
inline sqlite3_io_methods ForwardingMethods() {
    using M = sqlite3_io_methods;
    return {3,
            [](sqlite3_file* f) { return Shim(f)->Real()->pMethods ? Forward<&M::xClose>(f) : SQLITE_OK; },
            Forward<&M::xRead, void*, int, sqlite3_int64>,
            Forward<&M::xWrite, const void*, int, sqlite3_int64>,
            Forward<&M::xTruncate, sqlite3_int64>,
            Forward<&M::xSync, int>,
            Forward<&M::xFileSize, sqlite3_int64*>,
            Forward<&M::xLock, int>,
            Forward<&M::xUnlock, int>,
            Forward<&M::xCheckReservedLock, int*>,
            Forward<&M::xFileControl, int, void*>,
            Forward<&M::xSectorSize>,
            Forward<&M::xDeviceCharacteristics>,
            Forward<&M::xShmMap, int, int, int, void volatile**>,
            Forward<&M::xShmLock, int, int, int>,
            Forward<&M::xShmBarrier>,
            Forward<&M::xShmUnmap, int>,
            [](sqlite3_file*, sqlite3_int64, int, void** p) {
                *p = nullptr;
                return SQLITE_OK;
            },
            [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }};
}

inline sqlite3_vfs* shimRealVfs = nullptr;
inline const sqlite3_io_methods* shimMethods = nullptr;

// Makes the shim SQLite's default file system, its files using the methods given (which live
// as long as the process). Once a process: later calls change nothing. False when SQLite
// refused it.
inline bool InstallShimVfs(const sqlite3_io_methods* methods) {
    static sqlite3_vfs shim;
    static const bool installed = [methods] {
        shimRealVfs = sqlite3_vfs_find(nullptr);
        shimMethods = methods;
        shim = *shimRealVfs;
        shim.zName = "qm_test_shim";
        shim.szOsFile = static_cast<int>(sizeof(TShimFile)) + shimRealVfs->szOsFile;
        shim.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
            TShimFile* file = Shim(f);
            file->Base.pMethods = nullptr;
            file->OpenFlags = flags;
            const int rc = shimRealVfs->xOpen(shimRealVfs, name, file->Real(), flags, outFlags);
            if (rc == SQLITE_OK && file->Real()->pMethods) file->Base.pMethods = shimMethods;
            return rc;
        };
        shim.pNext = nullptr;
        return sqlite3_vfs_register(&shim, 1) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace qm::test
