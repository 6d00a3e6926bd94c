/*
 * Holds BIFF records as an ordered list and writes them back, each behind a four-byte header. A
 * storage with defaults keeps a second list, filled by SetDefaults in the order the records must
 * have on output. Putting a known record or marker moves the defaults ahead of it into the main
 * list and then places it, so gaps in the input are filled and the order holds. pointers_ leads
 * from a known id to its current record, in whichever list that is. SetDefaults has to run before
 * records are put or looked up, and EndUnended comes after the last one.
 */
#include "excel/xls/BIFF_RecordStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_Stream.h"

namespace qm {

namespace {

// The format must hold exactly one unsigned conversion; the result is cut at 95 characters.
std::string IdText(const char* format, std::uint16_t id) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(id));
    return text;
}

// Little-endian field writer over a record's data.
class TFill {
public:
    // Nothing checks the end of the data, so the chained fields must add up to no more than the
    // record's length: W takes 2 bytes, D 4 and F 8.
    explicit TFill(TBIFFRecord* record) : data_(record->Data.data()) {}
    TFill& W(std::uint16_t v) {
        data_[at_++] = static_cast<std::uint8_t>(v);
        data_[at_++] = static_cast<std::uint8_t>(v >> 8);
        return *this;
    }
    TFill& D(std::uint32_t v) { return W(static_cast<std::uint16_t>(v)).W(static_cast<std::uint16_t>(v >> 16)); }
    TFill& F(double v) {
        std::memcpy(data_ + at_, &v, 8);
        at_ += 8;
        return *this;
    }

private:
    std::uint8_t* data_;
    std::size_t at_ = 0;
};

constexpr std::uint16_t IdBOF = 0x0809, IdEOF = 0x000A;

// Only the low byte is compared, so 0x0009, 0x0209, 0x0409 and 0x0809 all match.
bool IsBOF(std::uint16_t id) {
    return (id & 0xFF) == 0x09;
}

}  // namespace

// ---- records ----

TBIFFRecord::TBIFFRecord(std::uint16_t id, std::uint16_t length, const void* data) : Id(id), Data(length) {
    // Without data the record stays at the zeros that Data(length) gave it.
    if (data != nullptr && length > 0) std::memcpy(Data.data(), data, length);
}

std::uint16_t TBIFFRecord::GetWord(int32_t offset) const {
    // Low byte first: the bytes 34 12 give 0x1234. An offset whose second byte lies past the data
    // throws from at().
    return static_cast<std::uint16_t>(Data.at(static_cast<std::size_t>(offset)) |
                                      Data.at(static_cast<std::size_t>(offset) + 1) << 8);
}

void TBIFFRecord::SetWord(int32_t offset, std::uint16_t value) {
    Data.at(static_cast<std::size_t>(offset)) = static_cast<std::uint8_t>(value);
    Data.at(static_cast<std::size_t>(offset) + 1) = static_cast<std::uint8_t>(value >> 8);
}

// ---- the base list ----

int32_t TBaseRecordStorage::Find(std::uint16_t id) const {
    // Emptied slots and records marked Verbatim are passed over; of several records with the id,
    // the first wins.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] && items_[i]->Id == id && !items_[i]->Verbatim) return static_cast<int32_t>(i);
    }
    return -1;
}

TBIFFRecord* TBaseRecordStorage::Item(int32_t index) const {
    // The unsigned cast turns -1 into 4294967295, so one comparison refuses both ends. An emptied
    // slot within the range gives nullptr, not an exception.
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TBaseRecordStorage::SetItem(int32_t index, std::unique_ptr<TBIFFRecord> record) {
    // Called only for its range check, which throws before the old record is released.
    Item(index);
    items_[static_cast<std::size_t>(index)] = std::move(record);
}

void TBaseRecordStorage::WriteItem(int32_t index, TXLSStream& stream) const {
    const TBIFFRecord* record = Item(index);
    if (record == nullptr) return;
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(record->Id), static_cast<std::uint8_t>(record->Id >> 8),
                                    static_cast<std::uint8_t>(record->Length()),
                                    static_cast<std::uint8_t>(record->Length() >> 8)};
    stream.WriteData(header, 4);
    stream.WriteData(record->Data.data(), record->Length());
}

void TBaseRecordStorage::WriteAll(TXLSStream& stream) const {
    for (int32_t i = 0; i < Count(); ++i) WriteItem(i, stream);
}

// Agrees with what WriteAll puts out: a record with 2 data bytes counts 6, an emptied slot 0.
int32_t TBaseRecordStorage::TotalSize() const {
    int32_t total = 0;
    for (const auto& record : items_) {
        if (record) total += record->Length() + 4;
    }
    return total;
}

void TBaseRecordStorage::CopyTo(TBIFFRecordList& list) const {
    for (const auto& record : items_) {
        if (record) list.push_back(std::make_unique<TBIFFRecord>(record->Id, record->Length(), record->Data.data()));
    }
}

// The list owns the record through a pointer, so the address returned stays good while the list
// grows, until that record is replaced or removed.
TBIFFRecord* TBaseRecordStorage::Append(std::unique_ptr<TBIFFRecord> record) {
    items_.push_back(std::move(record));
    return items_.back().get();
}

TBIFFRecord* TBaseRecordStorage::AddRecord(TBIFFRecordList& list, std::uint16_t id, std::uint16_t length,
                                           const void* data) {
    list.push_back(std::make_unique<TBIFFRecord>(id, length, data));
    return list.back().get();
}

void TBaseRecordStorage::ReplaceData(TBIFFRecordList& list, int32_t index, std::uint16_t length, const void* data) {
    if (static_cast<std::uint32_t>(index) >= list.size() || !list[static_cast<std::size_t>(index)]) {
        throw EListError(index);
    }
    TBIFFRecord& record = *list[static_cast<std::size_t>(index)];
    // The record object stays where it is, but its old bytes are gone before the copy, so data
    // must not point into this same record.
    record.Data.assign(length, 0);
    if (data != nullptr && length > 0) std::memcpy(record.Data.data(), data, length);
}

// ---- storages with defaults ----

void TRecordStorageDefault::Clear() {
    TBaseRecordStorage::Clear();
    defaults_.Clear();
    pointers_.clear();
}

TBIFFRecord* TRecordStorageDefault::AddDefault(std::uint16_t id, std::uint16_t length) {
    TBIFFRecord* record = defaults_.Append(std::make_unique<TBIFFRecord>(id, length));
    SetPointer(record);
    return record;
}

TBIFFRecord* TRecordStorageDefault::AddDefaultWord(std::uint16_t id, std::uint16_t value) {
    TBIFFRecord* record = AddDefault(id, 2);
    record->SetWord(0, value);
    return record;
}

void TRecordStorageDefault::CopyDefaults() {
    // The base Clear is named on purpose: this class's own Clear would empty defaults_ too and
    // leave nothing to copy.
    TBaseRecordStorage::Clear();
    defaults_.CopyTo(items_);
}

bool TRecordStorageDefault::Knows(std::uint16_t id) const {
    return std::find(known_.begin(), known_.end(), id) != known_.end();
}

TBIFFRecord* TRecordStorageDefault::Pointer(std::uint16_t id) const {
    const auto it = pointers_.find(id);
    if (it == pointers_.end() || it->second == nullptr) {
        throw Exception(IdText("Excpected default record %.4X not found.", id));
    }
    return it->second;
}

void TRecordStorageDefault::PutDefault(std::uint16_t id, std::uint16_t length, const void* data) {
    const int32_t own = Find(id);
    // Already placed, either by an earlier put or as a default moved along with a later record:
    // the data is overwritten where it stands, so a late record does not break the order. The
    // length must then match exactly.
    if (own >= 0) {
        TBIFFRecord* record = Item(own);
        if (record->Length() != length) throw Exception(IdText("Size missmatch on default record %.4X", id));
        if (data != nullptr && length > 0) std::memcpy(record->Data.data(), data, length);
        return;
    }
    const int32_t k = defaults_.Find(id);
    if (k < 0) throw Exception(IdText("Excpected default record %.4X not found.", id));
    TBIFFRecordList& defaults = defaults_.Items();
    // With BOF placed and 0x0042 arriving in the globals, slot 0 is empty and skipped, the default
    // 0x005C moves over, and 0x0042 is built from the caller's data. Its length may differ from
    // the default's here, since the default is discarded.
    for (int32_t i = 0; i <= k; ++i) {
        std::unique_ptr<TBIFFRecord>& slot = defaults[static_cast<std::size_t>(i)];
        if (!slot) continue;
        std::unique_ptr<TBIFFRecord> placed = i == k ? std::make_unique<TBIFFRecord>(id, length, data) : std::move(slot);
        slot.reset();
        // The default for this id was freed just above, so its pointer must be turned to the new
        // record; for moved records the address is unchanged.
        SetPointer(Append(std::move(placed)));
    }
}

void TRecordStorageDefault::PutRecord(std::uint16_t id, std::uint16_t length, const void* data) {
    // Any BOF form is filed under 0x0809, the one the defaults use.
    if (IsBOF(id)) id = IdBOF;
    // Ids from 0x8000 up are kept for markers, so a record with such an id cannot fill a marker's
    // place. Unknown ids are dropped without an error.
    if (id < 0x8000 && Knows(id)) PutDefault(id, length, data);
}

void TRecordStorageDefault::EndUnended() {
    // EOF is the last default, so putting it also moves over every default still waiting. Nothing
    // happens if no BOF was placed or EOF already was.
    if (Find(IdBOF) >= 0 && Find(IdEOF) < 0 && defaults_.Find(IdEOF) >= 0) PutDefault(IdEOF, 0, nullptr);
}

void TRecordStorageDefault::PutMarker(std::uint16_t id) {
    // Brings the list up to the marker's position by moving over the defaults before it. Repeating
    // a marker changes nothing, and ids outside this storage's range are ignored.
    if (id >= firstMarker_ && id <= lastMarker_) PutDefault(id, 0, nullptr);
}

void TRecordStorageDefault::SetPointer(TBIFFRecord* record) {
    if (Knows(record->Id)) pointers_[record->Id] = record;
}

// ---- the workbook globals ----

void TRecordStorageGlobals::SetDefaults() {
    Clear();
    firstMarker_ = 0x8001;
    lastMarker_ = 0x8005;
    // Must be set before the first AddDefault, because SetPointer registers known ids only. The
    // order in this list does not matter; the order of the AddDefault calls below is the output
    // order.
    known_ = {0x8001, 0x8002, 0x8003, 0x8004, 0x8005, IdBOF,    0x005C, 0x0042, 0x0161, 0x013D, 0x009C,
              0x0019, 0x0012, 0x0013, 0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA,
              0x008C, 0x01C1, IdEOF};
    TFill(AddDefault(IdBOF, 16)).W(0x0600).W(0x0005).W(0x18AF).W(0x07CD).D(0x000080C9).D(0x00000106);
    AddDefault(0x005C, 112);
    // Needs the 0x005C default from the line above, or Pointer throws.
    SetWriteAccess("");
    AddDefaultWord(0x0042, 1200);
    AddDefaultWord(0x0161, 0);
    AddDefault(0x013D, 0);
    AddDefaultWord(0x009C, 14);
    AddDefaultWord(0x0019, 0);
    AddDefaultWord(0x0012, 0);
    AddDefaultWord(0x0013, 0);
    AddDefaultWord(0x01AF, 0);
    TFill(AddDefault(0x003D, 18)).W(100).W(100).W(10000).W(7000).W(0x0038).W(0).W(0).W(1).W(600);
    AddDefaultWord(0x0040, 0);
    AddDefaultWord(0x008D, 0);
    AddDefaultWord(0x0022, 0);
    AddDefaultWord(0x000E, 1);
    AddDefaultWord(0x01B7, 0);
    AddDefaultWord(0x00DA, 0);
    AddDefault(0x8001, 0);
    AddDefault(0x8002, 0);
    TFill(AddDefault(0x008C, 4)).W(1).W(46);
    TFill(AddDefault(0x01C1, 8)).W(0x01C1).W(0).D(0x00FFFFFF);
    AddDefault(0x8003, 0);
    AddDefault(0x8004, 0);
    AddDefault(0x8005, 0);
    AddDefault(IdEOF, 0);
}

void TRecordStorageGlobals::SetWriteAccess(std::string_view userName) {
    TBIFFRecord* record = Pointer(0x005C);
    std::vector<std::uint8_t>& d = record->Data;
    std::fill(d.begin(), d.end(), 0x20);
    std::u16string chars = XLSUtils::Utf8ToUtf16(userName);
    // 52 UTF-16 units from offset 3 end at 3 + 104 = 107, just where the closing five bytes begin;
    // those, four digits and a zero byte, fill the record to its 112 bytes.
    if (chars.size() > 52) chars.resize(52);
    record->SetWord(0, static_cast<std::uint16_t>(chars.size()));
    d[2] = 0x01;
    for (std::size_t i = 0; i < chars.size(); ++i) record->SetWord(static_cast<int32_t>(3 + 2 * i), chars[i]);
    std::memcpy(d.data() + 107, "5246", 5);
}


// ---- a sheet ----

void TRecordStorageSheet::SetDefaults() {
    // Works as for the globals, with a marker range of its own, so PutMarker here ignores the
    // globals' markers.
    Clear();
    firstMarker_ = 0x8101;
    lastMarker_ = 0x8106;
    known_ = {0x8101, 0x8102, 0x8103, 0x8104, 0x8105, 0x8106, IdBOF,    0x000D, 0x000C, 0x0010, 0x000F,
              0x0011, 0x005F, 0x002A, 0x002B, 0x0082, 0x0080, 0x0081, 0x0083, 0x0084, 0x00A1, 0x0225,
              0x0012, 0x0055, 0x0200, 0x023E, IdEOF};
    TFill(AddDefault(IdBOF, 16)).W(0x0600).W(0x0010).W(0x18AF).W(0x07CD).D(0x000080C9).D(0x00000106);
    AddDefaultWord(0x000D, 1);
    AddDefaultWord(0x000C, 100);
    AddDefaultWord(0x000F, 1);
    AddDefaultWord(0x0011, 0);
    TFill(AddDefault(0x0010, 8)).F(0.001);
    AddDefaultWord(0x005F, 1);
    AddDefaultWord(0x002B, 0);
    AddDefaultWord(0x002A, 0);
    AddDefaultWord(0x0082, 1);
    TFill(AddDefault(0x0080, 8)).W(0).W(0).W(0).W(0);
    TFill(AddDefault(0x0225, 4)).W(0).W(255);
    AddDefaultWord(0x0081, 0x04C1);
    AddDefault(0x8101, 0);
    AddDefault(0x8102, 0);
    AddDefault(0x8103, 0);
    AddDefaultWord(0x0083, 0);
    AddDefaultWord(0x0084, 0);
    TFill(AddDefault(0x00A1, 34)).W(0).W(100).W(1).W(1).W(1).W(0x06B6).W(600).W(600).F(0.5).F(0.5).W(0);
    AddDefaultWord(0x0012, 0);
    AddDefaultWord(0x0055, 8);
    AddDefault(0x0200, 14);
    AddDefault(0x8104, 0);
    AddDefault(0x8105, 0);
    TFill(AddDefault(0x023E, 18)).W(0x04B6).W(0).W(0).D(64).W(0).W(0).D(0);
    AddDefault(0x8106, 0);
    AddDefault(IdEOF, 0);
}

double TRecordStorageSheet::DELTA() const {
    // Gives the value put from the file, or the default 0.001 if none was; the record must hold at
    // least 8 bytes.
    double value = 0;
    std::memcpy(&value, Pointer(0x0010)->Data.data(), 8);
    return value;
}


}  // namespace qm
