#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UStringList.h"

namespace qm {

// INI file with the semantics of the classic private-profile functions:
// section and key names compare without case, the first match wins, one pair
// of enclosing quotes (single or double) is dropped on read, writing updates
// the key in place, creates a missing section and never removes other keys.
// Read by byte-order mark, else as UTF-8 when valid, else in the legacy code
// page; written in UTF-8 with CR LF, through a temporary file. Values are
// read whole, however long. Every call sees the file as it is on disk, or as
// the current run holds it.
class TMyIniFile {
public:
    explicit TMyIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // The default when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; the default when missing or
    // not a 32-bit number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    // Read as an integer: non-zero is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Raise EInOutError when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The decoded lines of the file, each ended by a line feed.
    std::string Text() const;
    // False when the file holds a zero byte outside UTF-16 text: it is no text file, so no INI
    // file either.
    bool IsText() const;

    void ReadSections(TStringList& list) const;
    // The key names of a section.
    void ReadSection(std::string_view section, TStringList& list) const;
    // "key=value" of every key of a section.
    void ReadSectionValues(std::string_view section, TStringList& list) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Permissions of a file this object creates (the umask applies); files
    // that hold passwords use 0600.
    unsigned NewFileMode = 0666;

    // While one lives, every object of the process on its file name reads and writes the lines
    // it keeps in memory, and Commit writes the file once, instead of once per written key. One
    // that ends without Commit drops the changes. Not nested for one file.
    class TUpdate {
    public:
        explicit TUpdate(std::string fileName, unsigned newFileMode = 0666);
        ~TUpdate();
        TUpdate(const TUpdate&) = delete;
        TUpdate& operator=(const TUpdate&) = delete;
        // Writes the file when anything changed; raises EInOutError when it cannot.
        void Commit();

    private:
        std::string fileName_;
        unsigned newFileMode_;  // the writers' own modes may make it stricter
    };

private:
    enum class TLineKind { Other, Section, Key };
    struct TLine {
        std::string Text;
        TLineKind Kind = TLineKind::Other;
        std::string Name;   // section or key name, trimmed
        std::string Value;  // key value, trimmed and unquoted
    };

    // What a reading of the file gives; a run's holder keeps it for every object of the run.
    struct TContent {
        std::vector<TLine> Lines;
        bool HasZeroByte = false;  // outside UTF-16 text
    };

    // The lines as the run, a pending update or the file has them: shared, never copied to read.
    const std::vector<TLine>& Lines() const;
    // Puts the changed lines in place of this object's and writes them (or hands them to the
    // pending update).
    void Save(std::vector<TLine> lines);
    static void WriteLines(const std::string& fileName, const std::vector<TLine>& lines, unsigned mode);
    // Index of the first section line of that name.
    static std::optional<std::size_t> FindSection(const std::vector<TLine>& lines, std::string_view section);
    // One past the last line of the section that starts at `start`.
    static std::size_t SectionEnd(const std::vector<TLine>& lines, std::size_t start);
    static std::optional<std::size_t> FindKey(const std::vector<TLine>& lines, std::string_view section,
                                              std::string_view key);
    static TLine ParseLine(std::string text);

    std::string fileName_;
    mutable std::shared_ptr<const TContent> content_;
    // The generation of the run's text that content_ is (TRunHolder); none: not the run's text.
    mutable std::optional<std::int64_t> heldGeneration_;
};

}  // namespace qm
