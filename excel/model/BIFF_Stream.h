#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/model/BIFF_RC4.h"
#include "excel/model/XssUtils.h"
#include "foundation/UMD5.h"
#include "services/cfb/UCompoundFile.h"

// The byte channel between the BIFF reader or writer and an .xls file: a
// compound file's "Workbook" (or "Book") stream, or a plain BIFF2-4 file.
// Records are a 16-bit id and length and the data; long data goes on in
// CONTINUE records, joined on reading and split on writing when asked.
// Password-protected files are decrypted and encrypted with RC4.
namespace qm {

inline constexpr int32_t BIFF_MAX_RECORD_DATA = 8224;
inline constexpr std::uint16_t BIFFRECID_CONTINUE = 0x003C;
inline constexpr std::uint16_t BIFFRECID_FILEPASS = 0x002F;
inline constexpr std::uint16_t BIFFRECID_BOUNDSHEET = 0x0085;

// The elements of an opened compound file other than the workbook stream,
// kept so that the file written from it carries them on.
class TExtraObjects {
public:
    void Clear() { Storage.reset(); }
    bool HasStorage() const { return Storage != nullptr; }
    std::unique_ptr<TCompoundFile> Storage;
};

class TXLSVBA;

// Base of the drawing units' record objects.
class TXLSStreamObj {
public:
    virtual ~TXLSStreamObj() = default;
    virtual void Read(class TXLSStream& stream, int32_t length) = 0;
    virtual void Write(class TXLSStream& stream) = 0;
};

class TXLSStream {
public:
    explicit TXLSStream(TXLSVBA* vba = nullptr);
    // An unfinished write is abandoned: no half-written file is left behind.
    ~TXLSStream();
    TXLSStream(const TXLSStream&) = delete;
    TXLSStream& operator=(const TXLSStream&) = delete;

    // Finishes a write (the file, or the target stream) and releases everything.
    void Close();
    TExcelVersion OpenRead(const std::string& fileName);
    TExcelVersion OpenStorage(const std::string& fileName);
    TExcelVersion OpenPlain(const std::string& fileName);
    void CreateMemory();
    void CreateWrite(const std::string& fileName, TExcelVersion version);
    // Room for a workbook stream of about this size, so that it is not copied as it grows.
    void ReserveWrite(std::size_t bytes);
    // The handler that takes the macro project of a file opened and gives it to one written.
    void SetMacroProject(TXLSVBA* vba) { vba_ = vba; }
    // Into a new "_VBA_PROJECT_CUR" storage of the file being written, when the handler holds a
    // project (replacing the copy among the kept elements).
    void WriteMacroProject();

    // origin 0 from the start, 1 from the current position, 2 from the end.
    int32_t Seek(int32_t offset, int origin);
    int32_t Position() { return Seek(0, 1); }

    // ---- reading ----
    int32_t Read(void* buffer, int32_t count);
    int32_t ReadNoDecrypt(void* buffer, int32_t count);
    // Plain bytes that still use up key stream (BOF records).
    int32_t ReadSkipKey(void* buffer, int32_t count);
    // Returns 4 on success.
    int32_t ReadHeader(std::uint16_t& id, std::uint16_t& length);
    // ReadHeader and the Read of the record's data in one step, without copying: the data is
    // valid until the next read. False, with nothing read, when the record is not in memory as
    // it stands in the file (a decrypted or plain stream, a record cut by the end of the stream
    // or of the piece of memory at hand): then read it with ReadHeader and Read.
    bool ReadRecordInPlace(std::uint16_t& id, std::uint16_t& length, const std::uint8_t*& data);
    int32_t ReadPlain4(void* buffer);
    std::uint16_t PeekRecordId();
    std::uint16_t PeekRecordLength();
    // "CONTINUE read active" when joining is already on.
    void BeginJoin();
    void EndJoin();
    void ResetJoinCount() { joinCount_ = 0; }
    bool Joining() const { return joining_; }
    // A flag byte, then count characters (UTF-16 for flag 1, else 8-bit); the bytes read.
    int32_t ReadString(int32_t count, std::string& text);
    // Checks the password against FILEPASS data (54 bytes); on success the
    // records after it are decrypted. Passwords are never kept or reported.
    bool SetReadPassword(const std::uint8_t* filePass, std::string_view password);
    bool Decrypting() const { return decrypting_; }

    // ---- writing ----
    int32_t WriteRaw(const void* buffer, int32_t count);
    int32_t WriteData(const void* buffer, int32_t count);
    void WriteHeader(std::uint16_t id, std::uint16_t length);
    void WriteWordRecord(std::uint16_t id, std::uint16_t value);
    void WriteByte(std::uint8_t value) { WriteRaw(&value, 1); }
    void WriteWord(std::uint16_t value);
    void WriteDWord(std::uint32_t value);
    // Data longer than 8,224 bytes goes on in CONTINUE records.
    void WriteRecord(std::uint16_t id, const void* data, int32_t length);
    int32_t BeginSplit(int32_t limit);
    void EndSplit();
    // Raw string bytes whose first byte is the flag (0 8-bit, 1 UTF-16), with a 16- or 8-bit count.
    void WriteByteString16(std::string_view bytes) { WriteByteString(bytes, true); }
    void WriteByteString8(std::string_view bytes) { WriteByteString(bytes, false); }
    void WriteWideString(std::string_view text, bool withLength);
    // "Unhandled Excel version" above BIFF8.
    void WriteAreaWords(const TXLSCellAreaRec& area);
    void WriteOfficeArtHeader(std::uint16_t version, std::uint16_t instance, std::uint16_t type, std::uint32_t length);
    // Fills salt, encrypted verifier and verifier hash of FILEPASS data (54 bytes).
    void MakeFilePass(std::uint8_t* filePass, std::string_view password);
    // Encrypts the finished workbook stream in place.
    void EncryptStream();

    // A compound file, or a plain BIFF2-4 file, read from here instead of a file (not owned).
    TStream* SourceStream = nullptr;
    // A file written to here instead of a file (not owned).
    TStream* TargetStream = nullptr;
    // The workbook stream alone goes to TargetStream, whose owner puts it in a compound file.
    bool PlainTarget = false;
    // Receives the elements of an opened file other than the workbook stream.
    TExtraObjects* ExtraObjects = nullptr;
    bool WriteVBA = false;
    TExcelVersion Version = xvNone;
    int32_t StreamSize = 0;
    // Random bytes for the salt and verifier; tests may pin them.
    std::function<void(std::uint8_t* bytes, std::size_t count)> RandomBytes;

private:
    TStream& Data();
    // Takes the whole of a plain BIFF2-4 file and tells its version.
    TExcelVersion OpenPlainMemory(std::unique_ptr<TMemoryStream> memory);
    int32_t ReadRawData(void* buffer, int32_t count);
    void DecryptBuffer(std::uint8_t* buffer, int32_t length);
    // Moves the key stream on over length bytes ending at the current position.
    void AdvanceKey(int32_t length);
    void SkipKeyTo(int32_t offset, int32_t count);
    void MakeBlockKey(int32_t block);
    bool VerifyPassword(const std::uint8_t* filePass, std::string_view password);
    void DeriveKey(const std::uint8_t* salt, std::string_view password);
    void WriteSplit(const std::uint8_t* data, int32_t count);
    void WriteByteString(std::string_view bytes, bool wideCount);

    TXLSVBA* vba_;
    std::unique_ptr<TCompoundFile> storage_;
    TCfbElement* workbook_ = nullptr;
    std::unique_ptr<TStream> workbookStream_;  // over workbook_
    std::unique_ptr<TStream> plain_;           // owned plain stream
    TStream* plainStream_ = nullptr;           // plain_, or the caller's target stream
    std::string fileName_;                     // where a write goes at Close
    bool writing_ = false;
    int32_t splitCount_ = 0;
    int32_t splitHeaderPos_ = -1;
    int32_t splitLimit_ = 0;
    int32_t joinCount_ = 0;
    int32_t pieceLength_ = BIFF_MAX_RECORD_DATA;  // of the record piece being read
    bool joining_ = false;
    bool decrypting_ = false;
    TMD5Context keyContext_;
    TRC4State keyState_{};
    int32_t keyBlock_ = -1;
    int32_t keyPos_ = 0;  // where the key stream stands
    std::vector<std::uint8_t> scratch_;
};

}  // namespace qm
