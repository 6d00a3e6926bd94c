#include "services/dac/sqlite/USqliteWalVfs.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm {

namespace {

constexpr int kFrameHeader = 24;
// The default file system writes at most 17 bits' worth of bytes a call: one
// buffer is one write.
constexpr std::size_t kCapacity = 31 << 12;

sqlite3_vfs* firstDefault = nullptr;  // the default file system when this one was registered
sqlite3_vfs vfs;

// The lock bytes every SQLite on this system agrees on: in the database file,
// and in the WAL-index ("-shm") file, whose eight locks follow its header and
// whose next byte tells whether anyone has it open.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kShmLocks = 120;
constexpr off_t kShmInUse = kShmLocks + SQLITE_SHM_NLOCK;

// A connection's WAL-index: its own descriptor, locks and mapping.
struct TShm {
    std::string Path;
    int Fd = -1;
    int RegionSize = 0;
    std::vector<void*> Regions;
};

// Our part, then the real file's.
struct TFile {
    sqlite3_file Base;
    char* Buffer;             // WAL files only; bytes of the file from Start on
    sqlite3_int64 Start;
    std::size_t Size;
    bool AfterHeader;         // the last write gathered was a frame's header
    bool CommitHeader;        // of a commit frame
    // Database files: a descriptor of our own that carries the file's locks,
    // the lock level held, and the WAL-index once mapped. The locks are
    // open-file-description locks, so that no other descriptor of the file
    // that the process opens and closes (a file dialog listing the folder)
    // can release them, as it would the process's POSIX locks; other
    // processes' SQLite takes POSIX locks on the same bytes, which conflict.
    int LockFd;
    int Lock;
    const char* Name;         // valid until the file is closed
    TShm* Shm;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* Of(sqlite3_file* f) {
    return reinterpret_cast<TFile*>(f);
}

// Takes (or, with F_UNLCK, drops) a lock on a byte range without waiting:
// 0, or the error.
int SetLock(int fd, short type, off_t start, off_t length) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    while (fcntl(fd, F_OFD_SETLK, &l) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Whether anyone else holds a lock that a lock of this type would conflict with.
bool HeldElsewhere(int fd, short type, off_t start, off_t length, bool* conflictWrites = nullptr) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &l) != 0) return true;
    if (conflictWrites) *conflictWrites = l.l_type == F_WRLCK;
    return l.l_type != F_UNLCK;
}

// A lock another holds is "busy"; anything else is an I/O error of its kind.
int LockResult(int error, int ioError) {
    switch (error) {
    case 0: return SQLITE_OK;
    case EACCES: case EAGAIN: case EBUSY: case EINTR: case ETIMEDOUT: case ENOLCK: return SQLITE_BUSY;
    case EPERM: return SQLITE_PERM;
    default: return ioError;
    }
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

// The database file's lock levels, taken in the order every SQLite takes
// them: PENDING keeps new readers out while a writer waits for EXCLUSIVE.
int Lock(sqlite3_file* file, int level) {
    TFile* f = Of(file);
    if (f->Lock >= level) return SQLITE_OK;
    if (f->LockFd < 0) {  // a private temporary file
        f->Lock = level;
        return SQLITE_OK;
    }
    const int fd = f->LockFd;
    if (level == SQLITE_LOCK_SHARED || (level == SQLITE_LOCK_EXCLUSIVE && f->Lock < SQLITE_LOCK_PENDING)) {
        const int error = SetLock(fd, level == SQLITE_LOCK_SHARED ? F_RDLCK : F_WRLCK, kPendingByte, 1);
        if (error) return LockResult(error, SQLITE_IOERR_LOCK);
    }
    if (level == SQLITE_LOCK_SHARED) {
        const int error = SetLock(fd, F_RDLCK, kSharedFirst, kSharedSize);
        const int released = SetLock(fd, F_UNLCK, kPendingByte, 1);
        if (error) return LockResult(error, SQLITE_IOERR_LOCK);
        if (released) {
            SetLock(fd, F_UNLCK, 0, 0);
            return SQLITE_IOERR_UNLOCK;
        }
    } else {
        const int error = level == SQLITE_LOCK_RESERVED ? SetLock(fd, F_WRLCK, kReservedByte, 1)
                                                        : SetLock(fd, F_WRLCK, kSharedFirst, kSharedSize);
        if (error) {
            // A writer that waits for the readers to leave keeps PENDING.
            if (level == SQLITE_LOCK_EXCLUSIVE) f->Lock = SQLITE_LOCK_PENDING;
            return LockResult(error, SQLITE_IOERR_LOCK);
        }
    }
    f->Lock = level;
    return SQLITE_OK;
}

int Unlock(sqlite3_file* file, int level) {
    TFile* f = Of(file);
    if (f->Lock <= level) return SQLITE_OK;
    if (f->LockFd >= 0) {
        const int fd = f->LockFd;
        if (f->Lock > SQLITE_LOCK_SHARED) {
            if (level == SQLITE_LOCK_SHARED && SetLock(fd, F_RDLCK, kSharedFirst, kSharedSize))
                return SQLITE_IOERR_RDLOCK;
            if (SetLock(fd, F_UNLCK, kPendingByte, 2)) return SQLITE_IOERR_UNLOCK;
        }
        if (level == SQLITE_LOCK_NONE && SetLock(fd, F_UNLCK, 0, 0)) return SQLITE_IOERR_UNLOCK;
    }
    f->Lock = level;
    return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
    TFile* f = Of(file);
    *reserved = f->Lock >= SQLITE_LOCK_RESERVED ||
                (f->LockFd >= 0 && HeldElsewhere(f->LockFd, F_WRLCK, kReservedByte, 1));
    return SQLITE_OK;
}

void UnmapShm(TFile* f, bool remove) {
    std::unique_ptr<TShm> shm(f->Shm);
    f->Shm = nullptr;
    if (!shm) return;
    for (void* region : shm->Regions) munmap(region, static_cast<std::size_t>(shm->RegionSize));
    // Removed while this connection still holds its locks: SQLite asks only
    // when it is the file's last user.
    if (remove) unlink(shm->Path.c_str());
    if (shm->Fd >= 0) close(shm->Fd);
}

// Opens the connection's WAL-index. The first user anywhere (nobody holds its
// in-use byte) empties it, so that it is rebuilt from the log; every user then
// holds that byte shared for as long as it has the file open.
int OpenShm(TFile* f) {
    struct stat database {};
    if (fstat(f->LockFd, &database) != 0) return SQLITE_IOERR_FSTAT;
    auto shm = std::make_unique<TShm>();
    shm->Path = std::string(f->Name) + "-shm";
    const mode_t mode = database.st_mode & 0777;
    shm->Fd = open(shm->Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (shm->Fd < 0) return SQLITE_CANTOPEN;
    f->Shm = shm.release();
    const int fd = f->Shm->Fd;
    // A new file gets the database's permissions whatever the umask says.
    struct stat made {};
    if (fstat(fd, &made) == 0 && made.st_size == 0 && (made.st_mode & 0777) != mode) fchmod(fd, mode);
    bool writer = false;
    int rc = SQLITE_OK;
    if (!HeldElsewhere(fd, F_WRLCK, kShmInUse, 1, &writer)) {
        rc = LockResult(SetLock(fd, F_WRLCK, kShmInUse, 1), SQLITE_IOERR_SHMLOCK);
        if (rc == SQLITE_OK && ftruncate(fd, 3) != 0) rc = SQLITE_IOERR_SHMOPEN;
    } else if (writer) {
        rc = SQLITE_BUSY;  // another is emptying it right now
    }
    if (rc == SQLITE_OK) rc = LockResult(SetLock(fd, F_RDLCK, kShmInUse, 1), SQLITE_IOERR_SHMLOCK);
    if (rc != SQLITE_OK) UnmapShm(f, false);
    return rc;
}

int ShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** out) {
    TFile* f = Of(file);
    *out = nullptr;
    if (f->LockFd < 0) return SQLITE_IOERR_SHMOPEN;
    if (!f->Shm) {
        const int rc = OpenShm(f);
        if (rc != SQLITE_OK) return rc;
    }
    TShm& shm = *f->Shm;
    if (shm.RegionSize == 0) shm.RegionSize = regionSize;
    const auto index = static_cast<std::size_t>(region);
    if (index >= shm.Regions.size()) {
        const off_t needed = static_cast<off_t>(region + 1) * regionSize;
        struct stat st {};
        if (fstat(shm.Fd, &st) != 0) return SQLITE_IOERR_SHMSIZE;
        if (st.st_size < needed) {
            if (!extend) return SQLITE_OK;
            // Every page written now: a full disk fails here, not as a
            // fault on a later access of the mapping.
            constexpr off_t kPage = 4096;
            for (off_t page = st.st_size / kPage; page < needed / kPage; ++page) {
                if (pwrite(shm.Fd, "", 1, page * kPage + kPage - 1) != 1) return SQLITE_IOERR_SHMSIZE;
            }
        }
        while (shm.Regions.size() <= index) {
            void* p = mmap(nullptr, static_cast<std::size_t>(regionSize), PROT_READ | PROT_WRITE, MAP_SHARED,
                           shm.Fd, static_cast<off_t>(shm.Regions.size()) * regionSize);
            if (p == MAP_FAILED) return SQLITE_IOERR_SHMMAP;
            shm.Regions.push_back(p);
        }
    }
    *out = shm.Regions[index];
    return SQLITE_OK;
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
    TShm* shm = Of(file)->Shm;
    if (!shm) return SQLITE_IOERR_SHMLOCK;
    const short type = (flags & SQLITE_SHM_UNLOCK) ? F_UNLCK : (flags & SQLITE_SHM_SHARED) ? F_RDLCK : F_WRLCK;
    const int error = SetLock(shm->Fd, type, kShmLocks + offset, count);
    return type == F_UNLCK ? (error ? SQLITE_IOERR_SHMLOCK : SQLITE_OK) : LockResult(error, SQLITE_BUSY);
}

void ShmBarrier(sqlite3_file*) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int ShmUnmap(sqlite3_file* file, int remove) {
    UnmapShm(Of(file), remove != 0);
    return SQLITE_OK;
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    TFile* f = Of(file);
    switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
        *static_cast<int*>(arg) = f->Lock;
        return SQLITE_OK;
    case SQLITE_FCNTL_EXTERNAL_READER:
        // A reader elsewhere holds one of the read-mark locks.
        *static_cast<int*>(arg) = f->Shm && HeldElsewhere(f->Shm->Fd, F_WRLCK, kShmLocks + 3, SQLITE_SHM_NLOCK - 3);
        return SQLITE_OK;
    default:
        return Forward<&M::xFileControl, int, void*>(file, op, arg);
    }
}

int PlainClose(sqlite3_file* file) {
    TFile* f = Of(file);
    UnmapShm(f, false);
    const int rc = Forward<&M::xClose>(file);
    // Closing our descriptor drops every lock it held.
    if (f->LockFd >= 0) close(f->LockFd);
    f->LockFd = -1;
    return rc;
}

// Every file but a log: the real file's methods, but for the locks and the
// WAL-index, which are ours.
const sqlite3_io_methods plainMethods = {
    3,
    PlainClose,
    Forward<&M::xRead, void*, int, sqlite3_int64>,
    Forward<&M::xWrite, const void*, int, sqlite3_int64>,
    Forward<&M::xTruncate, sqlite3_int64>,
    Forward<&M::xSync, int>,
    Forward<&M::xFileSize, sqlite3_int64*>,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    Forward<&M::xSectorSize>,
    Forward<&M::xDeviceCharacteristics>,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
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
    f->LockFd = -1;
    f->Lock = SQLITE_LOCK_NONE;
    f->Name = name;
    f->Shm = nullptr;
    if (flags & SQLITE_OPEN_WAL) {
        f->Buffer = static_cast<char*>(std::malloc(kCapacity));
        if (!f->Buffer) return SQLITE_NOMEM;
    }
    // Over the default file system of the moment (tests put one of theirs in
    // front), when its file fits the room reserved.
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real || real == &vfs || static_cast<int>(sizeof(TFile)) + real->szOsFile > vfs.szOsFile) real = firstDefault;
    int opened = 0;
    int rc = real->xOpen(real, name, f->Real(), flags, &opened);
    if (outFlags) *outFlags = opened;
    if (rc == SQLITE_OK && f->Real()->pMethods && name && (flags & SQLITE_OPEN_MAIN_DB)) {
        // Just after the real one, by the same (full) name: the same file.
        f->LockFd = open(name, ((opened & SQLITE_OPEN_READWRITE) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (f->LockFd < 0) rc = SQLITE_CANTOPEN;
    }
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
