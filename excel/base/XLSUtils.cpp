/*
 * Turns numbered failures into texts and routes them to a list, a handler or an exception, and
 * supplies the lists, text conversions, checksums and small conversions used beside that. Error
 * and Warning update the counters, build the text through GetErrorText and hand it to Report,
 * which decides who receives it. The text routines walk UTF-8 through UUtf8::Decode, which moves
 * the byte offset itself, so loops around it must not advance that offset again. Both checksum
 * routines share one lookup table built at compile time.
 */
#include "excel/base/XLSUtils.h"

#include <array>
#include <cmath>
#include <cstring>

#include "foundation/UUtf8.h"

namespace qm {

namespace {

// A row holds at most one "%s", since GetErrorText fills the first one and copies the rest
// unchanged.
struct TErrorText {
    int32_t Code;
    const char* Text;
};

// "%s" is filled with the caller's text; 6004 puts that text in front.
constexpr TErrorText kErrorTexts[] = {
    {1002, "Unknown type of encryption"},
    {1003, "File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
    {1004, "File is encrypted, password is wrong."},
    {1005, "Direct write: Cell columna and row can not be the same as previous"},
    {2001, "XML read error: \"%s\""},
    {3001, "Can not find Defined Name \"%s\""},
    {3002, "Circular formula \"%s\""},
    {3003, "There is allready a sheet with name \"%s\""},
    {3004, "Invalid cell reference \"%s\""},
    {3005, "Invalid cell value"},
    {3006, "Unknown image type \"%s\""},
    {3007, "Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, "Image error"},
    {3009, "Can not change part of a merged cell"},
    {3101, "Can not edit this shape as Text box"},
    {3102, "Can not edit this shape"},
    {4001, "Unknown error constant \"%s\""},
    {4002, "Invalid exponent value"},
    {4003, "Invalid fractional number"},
    {4004, "Missing end quote character"},
    {4005, "Invalid array constant"},
    {4006, "Error in formula"},
    {4007, "Missing right paranthesis"},
    {4008, "Invalid use of \"%s\""},
    {4009, "Missing expression after \"%s\""},
    {4010, "Invalid cell reference"},
    {4011, "Invalid sheet name"},
    {4012, "Invalid workbook name"},
    {4013, "Missing \"%s\""},
    {4014, "Invalid R1C1 reference"},
    {4015, "Missing operand"},
    {4016, "Uknown sheet name \"%s\""},
    {4017, "Uknown external sheet \"%s\""},
    {4018, "Invalid use of operator"},
    {4019, "Uknown name \"%s\""},
    {4020, "Missing argument for function \"%s\""},
    {4021, "To many arguments for function \"%s\""},
    {4022, "Array constant columns not the same on each row"},
    {4023, "Error in table \"%s\""},
    {4024, "Unknown table \"%s\""},
    {4025, "Unknown table columns \"%s\""},
    {4026, "Unknown table special \"%s\""},
    {4027, "Table \"%s\" is missing end bracket\""},
    {4028, "Invalid use of operator in table"},
    {4029, "Invalid combination if table specials"},
    {4030, "Table specials must be first in expression"},
    {4031, "Name text is empty"},
    {4032, "Name \"%s\" is allready defined"},
    {4033, "Invalid reference \"%s\" in hyperlink"},
    {5001, "Unknown built in name \"%s\""},
    {5002, "Can not find built in name \"%s\""},
    {6001, "Filename is missing in %s"},
    {6002, "No XLSBook defined"},
    {6003, "Workbook not empty. Data will be discarded when changing filetype."},
    {6004, " can not be performed on multiple selected areas"},
    {6005, "Invalid simple tag \"%s\""},
    {6006, "Data cut to fit the .xls format: %s"},
    {6101, "Style reference out of range, the default is used: %s"},
    {6102, "Defined name kept as text: %s"},
    {6103, "Shared formula kept as text: %s"},
    {6104, "Outside the sheet, skipped: %s"},
    {6105, "Value kept as text: %s"},
    {6106, "Font of a text run added to the styles: %s"},
    {6107, "Sheet part skipped: %s"},
    {6108, "Extension content is not kept and will be lost when the workbook is written: %s"},
    {6109, "Record skipped: %s"},
    {6110, "Formulas without a calculated value are read as empty, first in %s"},
    {6111, "Part left out: %s"},
    {6112, "Sheet read from where the sheet list puts it: %s"},
    {7001, "Formula result in cell \"%s\" do not match."},
};

// Entry i is byte i after eight reflected shift steps, which lets the checksum loops take a whole
// byte per lookup. Entry 128 is shifted down to 1 in seven steps and becomes EDB88320 in the
// eighth; entry 0 stays 0.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// ---- TXLSErrorManager ----

std::string TXLSErrorManager::GetErrorText(std::string_view text, int32_t code) {
    // Stays empty for a code without a row, so the result is then just the number, a colon and a
    // space.
    std::string message;
    for (const TErrorText& e : kErrorTexts) {
        if (e.Code != code) continue;
        std::string_view t = e.Text;
        if (code == 6004) {
            message.assign(text);
            message += t;
        } else if (const std::size_t at = t.find("%s"); at != std::string_view::npos) {
            // Code 3004 with the text A0 finds the placeholder at offset 24 and gives: 3004:
            // Invalid cell reference "A0". The caller's text is inserted as it is, so a "%s"
            // inside it is not expanded.
            message.assign(t.substr(0, at));
            message += text;
            message += t.substr(at + 2);
        } else {
            message.assign(t);
        }
        break;
    }
    return std::to_string(code) + ": " + message;
}

// The list gets a copy, because the text is still needed for the handler or the exception. A
// handler that is called ends the matter, whatever the level.
void TXLSErrorManager::Report(TXLSErrorLevel level, std::string text, int32_t code) {
    if (SaveToList) messages_.push_back({text, code});
    if (OnError && !Filter.Contains(level)) {
        OnError(this, level, text);
        return;
    }
    // Also reached when a handler is set but Filter holds xelError: without the list such an error
    // still raises. Other levels end here silently.
    if (level == xelError && !SaveToList) throw Exception(std::move(text));
}

void TXLSErrorManager::Error(std::string_view text, int32_t code) {
    // Set and counted before Report, which may throw or call a handler that reads these values.
    LastError = code;
    ++errors_;
    Report(xelError, std::string(1, 'E').append(GetErrorText(text, code)), code);
}

void TXLSErrorManager::Warning(std::string_view text, int32_t code) {
    // Leaves ahead of the counter, so a dropped warning changes neither WarningCount nor the list.
    if (code == 2001 && skipXmlWarnings_) return;
    ++warnings_;
    Report(xelWarning, std::string(1, 'W').append(GetErrorText(text, code)), code);
}

// ---- lists ----

int32_t TIntegerList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)];
}

int32_t TIntegerList::Pop() {
    // There is no requested index to report here, so the exception carries -1.
    if (items_.empty()) throw EListError(-1);
    const int32_t v = items_.back();
    items_.pop_back();
    return v;
}

TObject* TIndexObject::RequestObject(const std::type_info&) {
    return nullptr;
}

void TIndexObjectList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
}

int32_t TIndexObjectList::Add(std::unique_ptr<TIndexObject> item) {
    // Count() before the push is the position the item is about to take. A null item is stored as
    // an emptied slot.
    if (item) item->Index = Count();
    items_.push_back(std::move(item));
    return Count() - 1;
}

void TIndexObjectList::Insert(int32_t index, std::unique_ptr<TIndexObject> item) {
    // Count() itself is allowed and appends; in a list of 3, index 3 is valid and 4 raises.
    if (index < 0 || index > Count()) throw EListError(index);
    items_.insert(items_.begin() + index, std::move(item));
    // Items before index have not moved, so numbering starts at the new one.
    ReIndex(index);
}

void TIndexObjectList::Delete(int32_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    ReIndex(index);
}

std::unique_ptr<TIndexObject> TIndexObjectList::Extract(int32_t index) {
    CheckIndex(index);
    // The pointer is moved out first, so the erase destroys only an empty slot. The returned item
    // keeps its old Index, as ReIndex no longer reaches it.
    std::unique_ptr<TIndexObject> item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    ReIndex(index);
    return item;
}

void TIndexObjectList::ReIndex(int32_t first) {
    // A negative start counts as 0, and a start at or past the end changes nothing.
    for (int32_t i = first < 0 ? 0 : first; i < Count(); ++i) {
        if (TIndexObject* item = items_[static_cast<std::size_t>(i)].get()) item->Index = i;
    }
}

// ---- routines ----

namespace XLSUtils {

// Copies ASCII runs whole and encodes the single byte that ends each run. Bytes 41 E9 42 give "A",
// then U+00E9 as C3 A9, then "B".
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A run of ASCII bytes is its own UTF-8.
        std::size_t end = i;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
        out.append(bytes.data() + i, end - i);
        if (end == bytes.size()) break;
        UUtf8::Append(out, static_cast<unsigned char>(bytes[end]));
        i = end + 1;
    }
    return out;
}

bool Utf8ToLatin1(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = UUtf8::Decode(s, pos);
        // Invalid UTF-8 fails here too, because it decodes to U+FFFD.
        if (c > 0xFF) return false;
        out += static_cast<char>(c);
    }
    return true;
}

std::size_t Utf16Length(std::string_view s) {
    std::size_t n = 0;
    // A code point from 0x10000 up takes a surrogate pair, so "A" followed by U+1F600 counts 1 + 2
    // = 3.
    for (std::size_t pos = 0; pos < s.size();) n += UUtf8::Decode(s, pos) >= 0x10000 ? 2 : 1;
    return n;
}

int32_t CPos(char32_t c, std::string_view s) {
    // Counts code points while pos counts bytes: in "ééa" the "a" lies at byte offset 4 but has
    // position 3.
    int32_t position = 1;
    for (std::size_t pos = 0; pos < s.size(); ++position) {
        if (UUtf8::Decode(s, pos) == c) return position;
    }
    return -1;
}

// Decodes forward through the whole text and lets each later match replace the earlier one, so the
// last match remains.
int32_t CRPos(char32_t c, std::string_view s) {
    int32_t found = -1;
    int32_t position = 1;
    for (std::size_t pos = 0; pos < s.size(); ++position) {
        if (UUtf8::Decode(s, pos) == c) found = position;
    }
    return found;
}

std::string SplitAtChar(char32_t c, std::string& s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // at marks the start of the character and pos, after decoding, the byte behind it. The
        // erase thus removes a separator of any byte width: "a;b;c" returns "a" and leaves "b;c".
        const std::size_t at = pos;
        if (UUtf8::Decode(s, pos) == c) {
            std::string head = s.substr(0, at);
            s.erase(0, pos);
            return head;
        }
    }
    std::string all = std::move(s);
    // A moved-from string has unspecified content, so it must be emptied explicitly.
    s.clear();
    return all;
}

uint32_t CalcCRC32(const void* buffer, std::int64_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(buffer);
    // The low byte of the running value, combined with the data byte, picks the table entry; the
    // upper 24 bits move down.
    for (std::int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t CalcCRC32Utf16(std::string_view text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char16_t u : Utf8ToUtf16(text)) {
        // The low byte goes first, then the high one, which gives UTF-16LE order on any host: "A"
        // feeds 41, then 00.
        crc = (crc >> 8) ^ kCrcTable[(crc ^ (u & 0xFF)) & 0xFF];
        crc = (crc >> 8) ^ kCrcTable[(crc ^ (u >> 8)) & 0xFF];
    }
    return crc;
}

bool IsAscii(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, since the text may be unaligned. The
        // mask tests the top bit of all eight bytes, so byte order does not matter.
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

bool IsEightBitString(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // ASCII bytes are stepped over without the cost of decoding.
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
        } else if (UUtf8::Decode(s, pos) > 0xFF) {
            return false;
        }
    }
    return true;
}

int32_t ClampInt(int32_t value, int32_t min, int32_t max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

std::string IndentStr(int32_t n) {
    // Two spaces per level; zero or a negative level gives an empty string.
    return std::string(n > 0 ? static_cast<std::size_t>(2 * n) : 0, ' ');
}

double EmuToCm(int32_t emu) {
    return emu / 360000.0;
}

int32_t CmToEmu(double cm) {
    // Rounds by the current floating-point mode, by default halves to even; 2.54 cm gives 914400.
    // The result must fit 32 bits, so cm has to stay within about 5965 either way.
    return static_cast<int32_t>(std::nearbyint(cm * 360000.0));
}

bool StreamIsZip(TStream& stream) {
    const std::int64_t position = stream.GetPosition();
    unsigned char sig[4];
    const std::int64_t n = stream.Read(sig, 4);
    // Restored before the bytes are judged, so a stream too short for a signature is put back as
    // well.
    stream.SetPosition(position);
    return n == 4 && sig[0] == 0x50 && sig[1] == 0x4B && sig[2] == 0x03 && sig[3] == 0x04;
}

}  // namespace XLSUtils

}  // namespace qm
