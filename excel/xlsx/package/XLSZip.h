#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/package/XLSInflate.h"
#include "excel/xlsx/package/XLSZlib.h"
#include "foundation/UDateTime.h"

namespace qm {

// ZIP archives as an OOXML package and the workbook template need them (PKWARE APPNOTE):
// members stored or deflated, one disk, no encryption, no data descriptors on output. Sizes,
// offsets and counts past the 32-bit (16-bit) fields go into ZIP64 records, read and written.

// The 30-byte local file header, its name and extra field, and where the member's data starts.
struct TLocalFile {
    static constexpr uint32_t SignatureValue = 0x04034B50;
    static constexpr int64_t HeaderSize = 30;
    uint32_t Signature = SignatureValue;
    uint16_t VersionNeeded = 20;
    uint16_t Flags = 0;
    uint16_t Method = 8;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t CRC32 = 0;
    // The sizes meant: from the ZIP64 extra field where the header's 32-bit field holds FFFFFFFF.
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    std::string FileName;  // the bytes as stored
    std::string ExtraField;
    int64_t DataOffset = 0;
};

// The 46-byte central directory header with its name, extra field and comment.
struct TCentralDirectoryFile {
    static constexpr uint32_t SignatureValue = 0x02014B50;
    static constexpr int64_t HeaderSize = 46;
    uint32_t Signature = SignatureValue;
    uint16_t VersionMadeBy = 20;
    uint16_t VersionNeeded = 20;
    uint16_t Flags = 0;
    uint16_t Method = 8;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t CRC32 = 0;
    // As in the local header: the values meant, ZIP64 extra field applied.
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0x20;
    uint64_t LocalHeaderOffset = 0;
    std::string FileName;
    std::string ExtraField;
    std::string FileComment;
};

// The 22-byte end of central directory record, with the values of the ZIP64 end record where
// the archive has one.
struct TEndOfCentralDir {
    static constexpr uint32_t SignatureValue = 0x06054B50;
    static constexpr int64_t RecordSize = 22;
    uint32_t Signature = SignatureValue;
    uint16_t DiskNumber = 0;
    uint16_t CentralDirDisk = 0;
    uint64_t EntriesThisDisk = 0;
    uint64_t EntriesTotal = 0;
    uint64_t CentralDirSize = 0;
    uint64_t CentralDirOffset = 0;
    uint16_t CommentLength = 0;
};

// Reads one member's data from its own position in the archive stream, so that any number of
// members (or the same member twice) can be read at once. The data read to its end is checked:
// never more than the declared size, and the CRC-32 when it was read in one pass.
class TXLSZipMemberReader {
public:
    TXLSZipMemberReader(TStream& archive, const std::string& name, const TLocalFile& local);
    ~TXLSZipMemberReader();
    TXLSZipMemberReader(const TXLSZipMemberReader&) = delete;
    TXLSZipMemberReader& operator=(const TXLSZipMemberReader&) = delete;

    // Raises `ZIP member "<name>" is damaged (CRC error)` and `ZIP member "<name>" is larger
    // than declared`.
    int64_t Read(void* buffer, int64_t count);
    // Within the member's uncompressed bytes; a deflated member moves forward only, or to 0.
    int64_t Seek(int64_t offset, TSeekOrigin origin);
    int64_t Size() const { return size_; }

    // A large member is inflated and checked on a thread of its own while the caller works on
    // the bytes already read. Only a deflated member of at least minSize bytes, before its
    // first read; while it runs nothing else may use the archive stream. Reads deliver the same
    // bytes and raise the same errors at the same place as without it; the thread ends with
    // the member's end, a seek to 0, or the reader.
    static constexpr int64_t ReadAheadMinSize = 1 << 20;
    void StartReadAhead(int64_t minSize = ReadAheadMinSize);
    bool ReadingAhead() const { return ahead_ != nullptr; }

private:
    // Where the member's bytes stop being good. An error "at the end" is raised by the read that
    // reaches it; any other by a read that wants a byte past it.
    struct TFault {
        int64_t At = 0;
        bool AtEnd = false;
        std::exception_ptr Error;
    };
    struct TAhead;

    // Up to count bytes at the member's position, checked; what an error left good is counted
    // and the error is put into fault instead of being raised.
    int64_t Step(void* buffer, int64_t count, std::optional<TFault>& fault);
    int64_t ReadData(void* buffer, int64_t count);
    int64_t ReadAhead(void* buffer, int64_t count);
    void StopAhead();
    void CheckEnd();
    [[noreturn]] void Damaged() const;

    TStream& archive_;
    std::string name_;
    uint16_t method_;
    int64_t dataOffset_;
    int64_t compressedSize_;
    int64_t size_;
    uint32_t crc_;
    std::unique_ptr<TDecompressionStream> inflater_;
    int64_t position_ = 0;
    uint32_t running_ = 0;
    bool sequential_ = true;
    bool checked_ = false;
    std::unique_ptr<TAhead> ahead_;
};

class TXLSZipArchive;

// One member of an archive; a stream over its uncompressed bytes once opened.
class TXLSZipFile : public TStream {
public:
    explicit TXLSZipFile(TXLSZipArchive& archive) : archive_(archive) {}
    ~TXLSZipFile() override;

    TCentralDirectoryFile Central;
    TLocalFile Local;

    // Prepares reading; a member of another method than stored (0) or deflated (8) stays
    // closed.
    void Open();
    bool IsOpen() const { return reader_ != nullptr; }
    // Raises "ZIP file is not open" when the member is not open.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Raises "Not implemented, write".
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t GetSize() override { return Local.UncompressedSize; }
    void Close() { reader_.reset(); }
    // The name of the local header as UTF-8: as stored when flag bit 11 is set or the bytes are
    // UTF-8, else read in the legacy code page.
    const std::string& GetFileName() const { return name_; }
    int64_t CentralRecordSize() const;
    // All the member's uncompressed bytes into stream (the member is opened and closed).
    void ExtractToStream(TStream& stream);

private:
    friend class TXLSZipArchive;

    TXLSZipArchive& archive_;
    std::string name_;
    std::unique_ptr<TXLSZipMemberReader> reader_;
    bool zip64Ready_ = false;  // the local header has room for ZIP64 sizes
};

class TXLSZipArchive {
public:
    enum TMode { zmClosed, zmRead, zmWrite };
    using TClock = std::function<TDateTime()>;

    TXLSZipArchive();
    // Closes; a directory that cannot be written then is lost.
    ~TXLSZipArchive();
    TXLSZipArchive(const TXLSZipArchive&) = delete;
    TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

    // The time written into member headers; the local time by default.
    TClock Clock;

    // Sizes and offsets above this go into ZIP64 records on output; only tests lower it.
    static inline int64_t Zip64Threshold = 0xFFFFFFFE;

    // Raises "File is not a valid ZIP file" and "Unknown zip file".
    void OpenRead(TStream& stream);
    // Starts an empty archive written into stream from position 0.
    void OpenWrite(TStream& stream);
    // In write mode writes the central directory and the end record.
    void Close();
    // Forgets an archive being written without another byte to its stream (a failed save).
    void Abandon();
    TMode Mode() const { return mode_; }
    TStream* Stream() const { return stream_; }

    // Index of the first member of that name (ASCII letters in any case), or -1.
    int32_t IndexOf(std::string_view name) const;
    int32_t Count() const { return static_cast<int32_t>(files_.size()); }
    // Raises "List index out of bounds (<i>)".
    TXLSZipFile* GetItems(int32_t index) const;

    // A member holding all of stream (deflated; stored when it is empty).
    TXLSZipFile* AddFile(std::string_view name, TStream& stream);
    // Starts a deflated member and returns the stream its bytes go to (owned by the archive).
    // Raises "There is an active zip" while another one is open. A member that may pass 4 GiB
    // asks for room for ZIP64 sizes in its local header (which the data follows); any other
    // raises "ZIP64 archives are not supported" when it does.
    TCompressionStream* CreateFileStream(std::string_view name, bool mayPass4GiB = false);
    // Finishes the member of CreateFileStream and frees the stream.
    void CloseFileStream(TCompressionStream* stream);

    // Member names as the archive stores them: '\' as '/', without a drive or a server and
    // share in front.
    static std::string PrepareName(std::string_view name);

private:
    friend class TXLSZipFile;

    bool FindEnd();
    // The ZIP64 end record that a locator in front of the end record points to, if any.
    void ReadZip64End();
    void ReadCentralDirectory();
    void ScanLocalHeaders();
    bool ReadLocalHeader(int64_t offset, TLocalFile& local);
    TXLSZipFile* NewMember(std::string_view name, uint16_t method, bool mayPass4GiB = false);
    // The local header, name and extra field, at the member's offset.
    void WriteLocalHeader(TXLSZipFile& file);
    void MemberWritten(TXLSZipFile& file, uint32_t crc, int64_t dataStart, int64_t uncompressed);
    void IndexName(int32_t index);
    // Back to a closed archive without members.
    void Forget();

    TMode mode_ = zmClosed;
    TStream* stream_ = nullptr;
    int64_t endPos_ = -1;
    TEndOfCentralDir end_;
    int64_t dataEnd_ = 0;
    std::vector<std::unique_ptr<TXLSZipFile>> files_;
    std::unordered_map<std::string, int32_t> index_;
    TXLSZipFile* active_ = nullptr;
    int64_t activeDataStart_ = 0;
    std::unique_ptr<TCompressionStream> activeStream_;
};

}  // namespace qm
