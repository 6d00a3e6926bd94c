#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "excel/base/XLSClasses.h"
#include "foundation/USafeFileStream.h"

namespace qm {

// Files as the workbook engine's streams.

// A file opened for reading. Raises EFOpenError "Cannot open file "<name>". <reason>".
class TReadFileStream : public TStream {
public:
    explicit TReadFileStream(const std::string& fileName);
    ~TReadFileStream() override;
    TReadFileStream(const TReadFileStream&) = delete;
    TReadFileStream& operator=(const TReadFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // Raises EStreamError "Stream write error".
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;

private:
    std::string fileName_;
    int fd_ = -1;
};

// A file written through a temporary file that Commit puts in place, so a failed write never
// leaves a truncated file: the way a package is saved. Writes behind the end (a ZIP header
// patched after its member's data) are allowed.
class TSafeFileWriteStream : public TStream {
public:
    explicit TSafeFileWriteStream(const std::string& fileName) : file_(fileName) {}

    // Raises EStreamError "Stream read error".
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(file_.Position()); }
    // Puts the file in place; without Commit it is discarded. Raises EInOutError.
    void Commit(const std::string& backupName = {}) { file_.Commit(backupName); }
    // The bytes written so far out of the buffer, so that the file being written can be read
    // back by name before Commit.
    void Flush() { file_.Flush(); }
    const std::string& TempName() const { return file_.TempName(); }

private:
    TSafeFileStream file_;
    int64_t position_ = 0;
};

// A read-write file without a name in the folder given: gone when the stream is, however the
// run ends. Null when none can be made (errno says why). Reads and writes go on at the stream's
// position; a short write leaves errno set.
std::unique_ptr<TStream> OpenUnnamedFile(const std::string& folder);

// The same for streams that many may be open at once (a spool for each sheet of a workbook):
// they share one unnamed file of the folder, so that a thousand of them hold one descriptor,
// not a thousand. Each stream's bytes lie in stretches of the file that only it writes; what it
// wrote is given back to the file system when it goes, and the file when the last one does.
// Null when no file can be made (errno says why); a short write leaves errno set.
std::unique_ptr<TStream> OpenSharedUnnamedFile(const std::string& folder);

}  // namespace qm
