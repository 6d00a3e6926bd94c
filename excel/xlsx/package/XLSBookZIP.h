#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/xlsx/package/XLSZip.h"

namespace qm {

// The package container's view of an archive: parts by folder and file name, read and write
// streams, never ZIP members.
class TXLSZipArchiveIntf {
public:
    virtual ~TXLSZipArchiveIntf() = default;

    virtual int32_t Count() = 0;
    virtual void OpenRead(TStream& stream) = 0;
    virtual int32_t IndexOf(std::string_view fullName) = 0;
    // A new read stream over the member, owned by the caller.
    virtual std::unique_ptr<TStream> OpenFileStream(std::string_view fullName) = 0;
    // A new write stream for a new member, finished by CloseFileStream.
    virtual TStream* CreateFileStream(std::string_view fullName) = 0;
    virtual TStream* CreateFileStream(std::string_view folder, std::string_view fileName) = 0;
    virtual void CloseFileStream(TStream* stream) = 0;
    virtual void AddFile(std::string_view fullName, TStream& stream) = 0;
    virtual void AddFile(std::string_view folder, std::string_view fileName, TStream& stream) = 0;
    virtual void OpenWrite(TStream& stream) = 0;
    virtual void Close() = 0;
    // Forgets a package being written without writing to its stream again.
    virtual void Abandon() {}

    // Folder and file name of a full name, split at its last '/' (a '/' only in front is not
    // a split).
    static void SplitName(std::string_view fullName, std::string& folder, std::string& fileName);
    // folder + '/' + fileName without doubled slashes; fileName alone without a folder.
    static std::string JoinName(std::string_view folder, std::string_view fileName);
};

// The read stream of one member. It keeps its own reading state, so it reads from its own
// position whatever else reads the archive.
class TXLSOwnerStream : public TStream {
public:
    TXLSOwnerStream(TXLSZipArchive& archive, TXLSZipFile& member, std::string_view name);

    // The member's uncompressed size, known before any byte is read.
    int64_t GetSize() override { return size_; }
    // Raises "ZIP file is not open" for a member of a method other than stored or deflated.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Raises "Not implemented, write".
    int64_t Write(const void* buffer, int64_t count) override;
    const std::string& Name() const { return name_; }
    // Inflates a large member on a thread of its own (see TXLSZipMemberReader::StartReadAhead):
    // only while nothing else reads the archive.
    void ReadAhead(int64_t minSize = TXLSZipMemberReader::ReadAheadMinSize) {
        if (reader_) reader_->StartReadAhead(minSize);
    }

private:
    TXLSZipMemberReader& Reader();

    std::string name_;
    int64_t size_;
    std::unique_ptr<TXLSZipMemberReader> reader_;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
    int32_t Count() override { return archive_.Count(); }
    void OpenRead(TStream& stream) override { archive_.OpenRead(stream); }
    int32_t IndexOf(std::string_view fullName) override { return archive_.IndexOf(fullName); }
    // Raises "Can not find file <name> in ZIP".
    std::unique_ptr<TStream> OpenFileStream(std::string_view fullName) override;
    TStream* CreateFileStream(std::string_view fullName) override;
    TStream* CreateFileStream(std::string_view folder, std::string_view fileName) override;
    // Raises "Stream is not TCompressionStream".
    void CloseFileStream(TStream* stream) override;
    void AddFile(std::string_view fullName, TStream& stream) override;
    void AddFile(std::string_view folder, std::string_view fileName, TStream& stream) override;
    void OpenWrite(TStream& stream) override { archive_.OpenWrite(stream); }
    void Close() override { archive_.Close(); }
    void Abandon() override { archive_.Abandon(); }

    TXLSZipArchive& Archive() { return archive_; }

private:
    TXLSZipArchive archive_;
};

}  // namespace qm
