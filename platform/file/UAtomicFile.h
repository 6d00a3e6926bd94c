#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

// A failed atomic write: the message names the action and the file; Error is the errno value.
// A standard error, as this layer stands below the program's own code.
class EAtomicFileError : public std::runtime_error {
public:
    EAtomicFileError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
    int Error() const noexcept { return error_; }

private:
    int error_;
};

// Raises a fault in the caller's own exception type; it must not return. Without one,
// EAtomicFileError is raised.
using TAtomicFileRaise = void (*)(const std::string& message, int error);

// Writes a file through a temporary file beside it that Commit syncs and renames into place
// (syncing the folder as well), so that a failed or abandoned write leaves an existing file of
// that name as it was and no truncated file behind. Writes are buffered. The temporary file is
// "<file>.~<process id>.<n>.tmp". Every fault is raised through the raise function given.
class TAtomicFile {
public:
    static constexpr std::size_t BufferSize = 65536;

    // An existing file keeps its permissions, owner and group; a new one gets newFileMode (less
    // the umask).
    // Temporary files of the same file left by a process that is gone are removed first.
    // Raises when the existing file is read-only (CheckWritable) or the temporary file cannot
    // be created.
    explicit TAtomicFile(std::string fileName, unsigned newFileMode = 0666, TAtomicFileRaise raise = nullptr);

    // Renaming would replace a file whatever its permission says: an existing file that its
    // user may not write (by its permission bits, so also for root) raises "Cannot write file
    // <name>: Permission denied", and one that is no regular file (a FIFO, a device, a folder)
    // "Cannot write file <name>: it is not a regular file".
    static void CheckWritable(const std::string& fileName, TAtomicFileRaise raise = nullptr);
    // CheckWritable, and "The file is open in another program: <name>" when another program
    // holds the file: a LibreOffice lock file ".~lock.<name>#" beside it, or a lock on it (fcntl
    // or flock).
    static void CheckReplaceable(const std::string& fileName, TAtomicFileRaise raise = nullptr);
    // Removes the temporary files of the file whose process is no longer alive.
    static void RemoveStaleTemporaries(const std::string& fileName);
    // Without Commit the temporary file is removed.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(std::string_view bytes);
    void Flush();
    // Overwrites bytes already written (a header patched after its data); the range must lie
    // within what was written.
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    // Bytes written so far.
    std::uint64_t Position() const { return position_; }
    // Writes everything out, syncs it and puts the file in place. With a backup name, an
    // existing file is kept under that name first (an older one there is replaced). On a
    // fault the previous file is untouched.
    void Commit(const std::string& backupName = {});

    const std::string& FileName() const { return fileName_; }
    // The file being written, until Commit puts it in place.
    const std::string& TempName() const { return temp_; }

private:
    // Drops the temporary file and raises "Cannot <action> file "<name>". <reason>".
    [[noreturn]] void Fail(const std::string& action, const std::string& name);
    void WriteOut(std::string_view bytes);

    std::string fileName_;
    std::string target_;  // the file a symbolic link points to
    std::string temp_;
    TAtomicFileRaise raise_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t position_ = 0;
    std::uint64_t writtenOut_ = 0;  // bytes handed to the file in order
    std::uint64_t flushing_ = 0;    // the disk was asked to take the bytes before this
};

}  // namespace qm
