#include "platform/dac/sqlite/USqliteWalVfs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace qm {

namespace {

constexpr int kFrameHeader = 24;
// The default file system writes at most 17 bits' worth of bytes a call: one
// buffer is one write.
constexpr std::size_t kCapacity = 31 << 12;

sqlite3_vfs* firstDefault = nullptr;  // the default file system when this one was registered
sqlite3_vfs vfs;

// Our part, then the real file's.
struct TFile {
    sqlite3_file Base;
    char* Buffer;             // WAL files only; bytes of the file from Start on
    sqlite3_int64 Start;
    std::size_t Size;
    bool AfterHeader;         // the last write gathered was a frame's header
    bool CommitHeader;        // of a commit frame
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* Of(sqlite3_file* f) {
    return reinterpret_cast<TFile*>(f);
}

int Flush(TFile* f) {
    if (!f->Size) return SQLITE_OK;
    const int rc = f->Real()->pMethods->xWrite(f->Real(), f->Buffer, static_cast<int>(f->Size), f->Start);
    f->Size = 0;  // after a failure SQLite rolls back or gives up; the bytes are not written twice
    return rc;
}

template <auto Method, class... A>
int Flushed(sqlite3_file* file, A... args) {
    TFile* f = Of(file);
    const int rc = Flush(f);
    if (rc != SQLITE_OK) return rc;
    return (f->Real()->pMethods->*Method)(f->Real(), args...);
}

int Close(sqlite3_file* file) {
    TFile* f = Of(file);
    int rc = Flush(f);
    std::free(f->Buffer);
    f->Buffer = nullptr;
    const int closed = f->Real()->pMethods ? f->Real()->pMethods->xClose(f->Real()) : SQLITE_OK;
    return rc != SQLITE_OK ? rc : closed;
}

// Only frames are gathered: a frame's header, then its page right after it.
// Any other write (the log's own header, a page written again in place) goes
// straight through, after what was gathered.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    TFile* f = Of(file);
    const auto n = static_cast<std::size_t>(amount);
    const bool follows = f->Size && offset == f->Start + static_cast<sqlite3_int64>(f->Size);
    const bool header = amount == kFrameHeader;
    const bool page = f->AfterHeader && follows;
    const bool commit = page && f->CommitHeader;
    f->AfterHeader = false;
    if (!(header || page) || (f->Size && (!follows || f->Size + n > kCapacity))) {
        const int rc = Flush(f);
        if (rc != SQLITE_OK) return rc;
    }
    if ((!header && !page) || n > kCapacity) return f->Real()->pMethods->xWrite(f->Real(), data, amount, offset);
    if (!f->Size) f->Start = offset;
    std::memcpy(f->Buffer + f->Size, data, n);
    f->Size += n;
    if (header) {
        // A commit frame's header holds the database's size after the commit.
        const auto* b = static_cast<const unsigned char*>(data);
        f->AfterHeader = true;
        f->CommitHeader = (b[4] | b[5] | b[6] | b[7]) != 0;
    }
    // What a commit wrote is in the file before SQLite makes it visible.
    return commit ? Flush(f) : SQLITE_OK;
}

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return Flushed<&sqlite3_io_methods::xRead>(file, data, amount, offset);
}

template <auto Method, class... A>
auto Forward(sqlite3_file* file, A... args) {
    TFile* f = Of(file);
    return (f->Real()->pMethods->*Method)(f->Real(), args...);
}

using M = sqlite3_io_methods;

// Every file but a log: the real file's methods.
const sqlite3_io_methods plainMethods = {
    3,
    Forward<&M::xClose>,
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
    Forward<&M::xFetch, sqlite3_int64, int, void**>,
    Forward<&M::xUnfetch, sqlite3_int64, void*>};

// A log: what reads it, measures it or ends it writes the gathered frames
// first. Never mapped into memory.
const sqlite3_io_methods walMethods = [] {
    sqlite3_io_methods m = plainMethods;
    m.iVersion = 2;
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Flushed<&M::xTruncate, sqlite3_int64>;
    m.xSync = Flushed<&M::xSync, int>;
    m.xFileSize = Flushed<&M::xFileSize, sqlite3_int64*>;
    m.xFileControl = Flushed<&M::xFileControl, int, void*>;
    m.xFetch = nullptr;
    m.xUnfetch = nullptr;
    return m;
}();

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    TFile* f = Of(file);
    f->Base.pMethods = nullptr;
    f->Real()->pMethods = nullptr;
    f->Buffer = nullptr;
    f->Size = 0;
    f->Start = 0;
    f->AfterHeader = false;
    f->CommitHeader = false;
    if (flags & SQLITE_OPEN_WAL) {
        f->Buffer = static_cast<char*>(std::malloc(kCapacity));
        if (!f->Buffer) return SQLITE_NOMEM;
    }
    // Over the default file system of the moment (tests put one of theirs in
    // front), when its file fits the room reserved.
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real || real == &vfs || static_cast<int>(sizeof(TFile)) + real->szOsFile > vfs.szOsFile) real = firstDefault;
    const int rc = real->xOpen(real, name, f->Real(), flags, outFlags);
    if (rc != SQLITE_OK || !f->Real()->pMethods) {
        if (f->Real()->pMethods) f->Real()->pMethods->xClose(f->Real());
        std::free(f->Buffer);
        f->Buffer = nullptr;
        return rc;
    }
    f->Base.pMethods = f->Buffer ? &walMethods : &plainMethods;
    return rc;
}

}  // namespace

const char* SqliteWalVfsName() {
    static const bool registered = [] {
        firstDefault = sqlite3_vfs_find(nullptr);
        if (!firstDefault) return false;
        vfs = *firstDefault;
        vfs.zName = "qm_wal_frames";
        // Room for a file system that wraps the default one.
        vfs.szOsFile = static_cast<int>(sizeof(TFile)) + 2 * firstDefault->szOsFile + 256;
        vfs.xOpen = &Open;
        vfs.pNext = nullptr;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? vfs.zName : nullptr;
}

}  // namespace qm
