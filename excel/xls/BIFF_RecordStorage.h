#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Record storage of a BIFF workbook: the records the model does not hold,
// kept in file order so that a workbook read is written back whole, and the
// default record sequence of a new workbook, with marker records where the
// writer puts the groups it makes from the model.
namespace qm {

class TXLSStream;

// One record as in the file: id, length and data.
class TBIFFRecord {
public:
    TBIFFRecord(std::uint16_t id, std::uint16_t length, const void* data = nullptr);
    std::uint16_t Id;
    std::uint16_t Length() const { return static_cast<std::uint16_t>(Data.size()); }
    std::vector<std::uint8_t> Data;
    // Kept as it was read and written back so (the records of an embedded chart): never taken
    // for the record of the same id that a storage holds in its own place.
    bool Verbatim = false;
    std::uint16_t GetWord(int32_t offset) const;
    void SetWord(int32_t offset, std::uint16_t value);
};

using TBIFFRecordList = std::vector<std::unique_ptr<TBIFFRecord>>;

// An ordered list of records; empty slots are allowed and skipped.
class TBaseRecordStorage {
public:
    TBaseRecordStorage() = default;
    TBaseRecordStorage(const TBaseRecordStorage&) = delete;
    TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;
    virtual ~TBaseRecordStorage() = default;

    virtual void Clear() { items_.clear(); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // The first record of that id; -1 when none.
    int32_t Find(std::uint16_t id) const;
    TBIFFRecord* Item(int32_t index) const;
    void SetItem(int32_t index, std::unique_ptr<TBIFFRecord> record);
    void WriteItem(int32_t index, TXLSStream& stream) const;
    void WriteAll(TXLSStream& stream) const;
    // The sum of length + 4 over the records.
    int32_t TotalSize() const;
    void CopyTo(TBIFFRecordList& list) const;
    TBIFFRecord* Append(std::unique_ptr<TBIFFRecord> record);
    TBIFFRecordList& Items() { return items_; }

    static TBIFFRecord* AddRecord(TBIFFRecordList& list, std::uint16_t id, std::uint16_t length, const void* data);
    static void ReplaceData(TBIFFRecordList& list, int32_t index, std::uint16_t length, const void* data);

protected:
    TBIFFRecordList items_;
};

class TRecordStorage : public TBaseRecordStorage {
public:
    virtual void SetDefaults() = 0;
    virtual int32_t AfterRead() = 0;
    virtual void PutRecord(std::uint16_t id, std::uint16_t length, const void* data) = 0;
    virtual void PutMarker(std::uint16_t id) = 0;
};

class TRecordStorageDefault : public TRecordStorage {
public:
    void Clear() override;
    TBIFFRecord* AddDefault(std::uint16_t id, std::uint16_t length);
    TBIFFRecord* AddDefaultWord(std::uint16_t id, std::uint16_t value);
    // The own list becomes a copy of the defaults; the pointers stay on the defaults.
    void CopyDefaults();
    // Places a default record (and the defaults before it) into the own list.
    // "Size missmatch on default record %.4X", "Excpected default record %.4X not found."
    void PutDefault(std::uint16_t id, std::uint16_t length, const void* data);
    // The record a pointer refers to: in the own list once placed, else the default.
    TBIFFRecord* Pointer(std::uint16_t id) const;
    TBaseRecordStorage& Defaults() { return defaults_; }

protected:
    TBaseRecordStorage defaults_;
    std::unordered_map<std::uint16_t, TBIFFRecord*> pointers_;
    std::vector<std::uint16_t> known_;  // the ids this storage keeps pointers for
    std::uint16_t firstMarker_ = 0, lastMarker_ = 0;
    bool Knows(std::uint16_t id) const;

public:
    // A default record of the storage (any BOF id counts as 0x0809) is placed; others are ignored.
    void PutRecord(std::uint16_t id, std::uint16_t length, const void* data) override;
    // The storage's own markers are placed; others are ignored.
    void PutMarker(std::uint16_t id) override;
    void SetPointer(TBIFFRecord* record);
    // A substream read without its EOF (the next substream or the end of the stream came first)
    // ends as the EOF would have ended it: the defaults still to come are placed, EOF last.
    void EndUnended();
};

class TRecordStorageGlobals : public TRecordStorageDefault {
public:
    TRecordStorageGlobals() { SetDefaults(); }
    void SetDefaults() override;
    int32_t AfterRead() override { return 0; }
    std::uint8_t* BOF() const { return Pointer(0x0809)->Data.data(); }
    std::uint8_t* WINDOW1() const { return Pointer(0x003D)->Data.data(); }
    std::uint8_t* COUNTRY() const { return Pointer(0x008C)->Data.data(); }
    std::uint8_t* RECALCID() const { return Pointer(0x01C1)->Data.data(); }
    // The user name of WRITEACCESS, padded with blanks as the format wants.
    void SetWriteAccess(std::string_view userName);
};

class TRecordStorageSheet : public TRecordStorageDefault {
public:
    TRecordStorageSheet() { SetDefaults(); }
    void SetDefaults() override;
    int32_t AfterRead() override { return -1; }
    std::uint8_t* BOF() const { return Pointer(0x0809)->Data.data(); }
    double DELTA() const;
    std::uint16_t GetWSBOOL() const { return Pointer(0x0081)->GetWord(0); }
    void SetWSBOOL(std::uint16_t value) { Pointer(0x0081)->SetWord(0, value); }
    std::uint16_t GetDEFCOLWIDTH() const { return Pointer(0x0055)->GetWord(0); }
    void SetDEFCOLWIDTH(std::uint16_t value) { Pointer(0x0055)->SetWord(0, value); }
    void SetPROTECT(std::uint16_t value) { Pointer(0x0012)->SetWord(0, value); }
    std::uint8_t* GUTS() const { return Pointer(0x0080)->Data.data(); }
    std::uint8_t* DEFAULTROWHEIGHT() const { return Pointer(0x0225)->Data.data(); }
    std::uint8_t* SETUP() const { return Pointer(0x00A1)->Data.data(); }
    std::uint8_t* DIMENSIONS() const { return Pointer(0x0200)->Data.data(); }
    std::uint8_t* WINDOW2() const { return Pointer(0x023E)->Data.data(); }
};

}  // namespace qm
