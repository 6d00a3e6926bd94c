#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UObject.h"

// The workbook engine's one way to report numbered failures, and the small
// shared pieces every layer of it uses.
namespace qm {

enum TXLSErrorLevel : std::uint8_t { xelMessage, xelHint, xelWarning, xelError, xelFatal, xelDebug };
using TXLSErrorLevels = TSet<TXLSErrorLevel>;

enum TXLSProgressType : std::uint8_t {
    xptReadFile,
    xptWriteFile,
    xptCompileFormulas,
    xptCalculateFormulas,
    xptExport,
    xptSortCells
};
enum TXLSProgressState : std::uint8_t { xpsBegin, xpsWork, xpsEnd };

class TXLSErrorManager;
// The warning of a part that could not be read whole (damaged, missing, too large): the cells
// still load, the part is not kept.
constexpr int32_t XLSWarnPartLeftOut = 6111;
using TXLSErrorEvent = std::function<void(TXLSErrorManager* sender, TXLSErrorLevel level, const std::string& text)>;
using TXLSProgressEvent =
    std::function<void(TXLSProgressType progressType, TXLSProgressState progressState, double value)>;
using TDynDoubleArray = std::vector<double>;

// Turns error numbers into texts, counts them, keeps them in a list when asked,
// hands them to a handler, and raises errors that nobody takes.
class TXLSErrorManager {
public:
    struct TMessage {
        std::string Text;  // the full text, "E4010: Invalid cell reference"
        int32_t Code;
    };

    TXLSErrorManager() = default;

    // Error ACode: counted, LastError set, listed with SaveToList, then given to
    // OnError unless xelError is filtered; raises qm::Exception when neither the
    // handler nor the list took it.
    void Error(std::string_view text, int32_t code);
    // Warning ACode: counted, listed, given to OnError; never raises. Warning
    // 2001 is dropped while XML warnings are switched off (always, for now).
    void Warning(std::string_view text, int32_t code);
    // "<number>: <message>", the text filling the message's placeholder.
    static std::string GetErrorText(std::string_view text, int32_t code);

    TXLSErrorEvent OnError;
    TXLSErrorLevels Filter{xelDebug};
    bool SaveToList = false;
    int32_t LastError = 0;

    const std::vector<TMessage>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    int32_t FatalCount() const { return fatals_; }
    int32_t ErrorCount() const { return errors_ + fatals_; }
    int32_t WarningCount() const { return warnings_ + errors_ + fatals_; }
    int32_t HintCount() const { return hints_ + warnings_ + errors_ + fatals_; }

private:
    void Report(TXLSErrorLevel level, std::string text, int32_t code);

    std::vector<TMessage> messages_;
    int32_t hints_ = 0;
    int32_t warnings_ = 0;
    int32_t errors_ = 0;
    int32_t fatals_ = 0;
    bool skipXmlWarnings_ = true;
};

// A list of 32-bit integers.
class TIntegerList {
public:
    void Add(int32_t value) { items_.push_back(value); }
    int32_t GetItems(int32_t index) const;
    int32_t operator[](int32_t index) const { return GetItems(index); }
    // Removes the last value and returns it.
    int32_t Pop();
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<int32_t> items_;
};

// A list item that knows its position in the TIndexObjectList holding it.
class TIndexObject : public TObject {
    QM_CLASS(TIndexObject)
public:
    int32_t Index = -1;
    // A related object of the requested class, or nullptr.
    virtual TObject* RequestObject(const std::type_info& cls);
};

// An owning list that keeps every item's Index equal to its position.
// Slots may be emptied (set to nullptr); renumbering steps over them.
class TIndexObjectList {
public:
    TIndexObjectList() = default;
    TIndexObjectList(const TIndexObjectList&) = delete;
    TIndexObjectList& operator=(const TIndexObjectList&) = delete;
    virtual ~TIndexObjectList() = default;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // The item at a position (nullptr in an emptied slot); EListError outside.
    TIndexObject* GetItems(int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }
    // Appends; the item's Index becomes its position, which is returned.
    int32_t Add(std::unique_ptr<TIndexObject> item);
    void Insert(int32_t index, std::unique_ptr<TIndexObject> item);
    // Frees the item and renumbers the rest.
    void Delete(int32_t index);
    // Takes the item out without freeing it and renumbers the rest.
    std::unique_ptr<TIndexObject> Extract(int32_t index);
    void Clear() { items_.clear(); }
    // Every item from position `first` on gets its position as Index.
    void ReIndex(int32_t first = 0);

protected:
    void CheckIndex(int32_t index) const;
    std::vector<std::unique_ptr<TIndexObject>> items_;
};

// A read-only memory stream over a buffer it neither copies nor owns.
class TPointerMemoryStream : public TMemoryStream {
public:
    void AssignMemory(const void* buffer, std::int64_t size) { SetPointer(buffer, size); }
};

namespace XLSUtils {

// Positions are 1-based code points of the UTF-8 text; -1 when absent.
int32_t CPos(char32_t c, std::string_view s);
int32_t CRPos(char32_t c, std::string_view s);
// The text before the first `c`; `s` keeps what follows it. Without a `c` the
// whole text is returned and `s` becomes empty.
std::string SplitAtChar(char32_t c, std::string& s);

// CRC-32 (reflected polynomial EDB88320), start FFFFFFFF, no final inversion;
// FFFFFFFF for a length below 1.
uint32_t CalcCRC32(const void* buffer, std::int64_t length);
// The same over the UTF-16LE bytes of a UTF-8 text, as 16-bit texts are hashed.
uint32_t CalcCRC32Utf16(std::string_view text);

// True when no code point is above 255.
bool IsEightBitString(std::string_view s);
// True when every byte is below 0x80: the text is the same in UTF-8, Latin-1 and 8-bit BIFF.
bool IsAscii(std::string_view s);
int32_t ClampInt(int32_t value, int32_t min, int32_t max);
std::string IndentStr(int32_t n);
double EmuToCm(int32_t emu);
int32_t CmToEmu(double cm);
// True when the four bytes at the stream's position are a ZIP local header
// signature (50 4B 03 04); the position is left where it was.
bool StreamIsZip(TStream& stream);

// UTF-16 and Latin-1 forms of the engine's UTF-8 texts. Bytes that are not
// valid UTF-8 read as U+FFFD.
using UCharsetUtil::Utf16ToUtf8;
using UCharsetUtil::Utf8ToUtf16;
std::string Latin1ToUtf8(std::string_view bytes);
// Every code point below 256 as one byte; false (and `out` partial) otherwise.
bool Utf8ToLatin1(std::string_view s, std::string& out);
// UTF-16 code units of a UTF-8 text.
std::size_t Utf16Length(std::string_view s);

}  // namespace XLSUtils

}  // namespace qm
