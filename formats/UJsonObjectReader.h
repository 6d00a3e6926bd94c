#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "documents/json/jsnJSON.h"
#include "foundation/UBlockTextReader.h"

namespace qm {

// Parses one object text of a file, trimmed, keeping the last member of each name.
TjsnJSONDocument ParseJsonObjectText(std::string_view text);
// The same into a document, reusing its memory (see TjsnJSONDocument::Parse).
void ParseJsonObjectTextInto(TjsnJSONDocument& document, std::string_view text);

// Yields the object texts of a JSON file one after the other, with the first
// value (the whole document, or the first object) parsed when it is made. One
// subclass per layout: one object per line, objects spread over lines with
// their braces in column 1, one whole document.
class TJsonObjectReader {
public:
    virtual ~TJsonObjectReader() = default;
    TJsonObjectReader(const TJsonObjectReader&) = delete;
    TJsonObjectReader& operator=(const TJsonObjectReader&) = delete;

    // A reader of the file's layout, on its first object.
    static std::unique_ptr<TJsonObjectReader> CreateForFile(const std::string& fileName);

    // Counts the objects and rewinds.
    virtual void Init() = 0;
    // The line read last.
    virtual std::int64_t CurrentLineNumber() = 0;
    // The file holds objects one after the other rather than one document.
    virtual bool HasMany() const { return false; }
    // Before the first object again.
    virtual void Rewind();
    // The next object text becomes current.
    virtual void NextObject() = 0;
    // Bytes held, for the cache's bound.
    virtual std::int64_t MemorySize() const;

    // Object n (from 0) becomes current.
    void SkipTo(std::int64_t n);
    bool HasMoreObjects() const { return objectsRead_ < objectCount_; }

    const std::string& FileName() const { return fileName_; }
    // Exact for every layout.
    std::int64_t ObjectCount() const { return objectCount_; }
    std::int64_t ObjectsRead() const { return objectsRead_; }
    const std::string& CurrentText() const { return currentText_; }
    // Belongs to the reader.
    TjsnJSONValue* FirstValue() const { return firstValue_.Root(); }

protected:
    explicit TJsonObjectReader(std::string fileName) : fileName_(std::move(fileName)) {}
    // The first value from the current object text.
    void ParseFirstValue();

    std::string fileName_;
    std::int64_t objectCount_ = 0;
    std::int64_t objectsRead_ = 0;
    std::string currentText_;
    TjsnJSONDocument firstValue_;
};

// Base of the layouts that read the file line by line, object by object.
class TLineJsonObjectReader : public TJsonObjectReader {
public:
    std::int64_t CurrentLineNumber() override { return reader_.LinesRead(); }
    bool HasMany() const override { return true; }
    void Rewind() override;
    std::int64_t MemorySize() const override;

protected:
    explicit TLineJsonObjectReader(const std::string& fileName);

    // Small blocks and no copy of the file: the readers stay cached.
    static constexpr std::int64_t BlockSize = 1 << 20;
    TBlockTextReader reader_{BlockSize, 0};
};

// One object per line ("JSON Lines"). Leading "#" lines are a header; blank
// lines hold no object and are not counted.
class TOneLineJsonObjectReader : public TLineJsonObjectReader {
public:
    explicit TOneLineJsonObjectReader(const std::string& fileName);
    void Init() override;
    void NextObject() override;
    // "#" lines passed over before the first object.
    std::int64_t SkippedLines() const { return skippedLines_; }

private:
    // To the next line that holds an object (trimmed into line); false at the
    // end. Header lines passed over are added to skipped.
    bool ReadObjectLine(std::string_view& line, std::int64_t* skipped);

    std::int64_t skippedLines_ = 0;
};

// Objects spread over lines: each starts with a line "{" and ends with a line
// "}" or "}," that the next "{" line follows (blank and comment lines between).
class TMultipleLineJsonObjectReader : public TLineJsonObjectReader {
public:
    explicit TMultipleLineJsonObjectReader(const std::string& fileName);
    // Counts the objects by reading the file once.
    void Init() override;
    void Rewind() override;
    void NextObject() override;
    // Lines of the current object.
    std::int64_t ObjectLineCount() const { return objectLineCount_; }

private:
    void ReadObject(bool keepText);
    bool AtEnd() { return !hasPending_ && !reader_.HasMore(); }
    void AddLine(std::string_view line, bool keepText);

    std::int64_t objectLineCount_ = 0;
    bool hasPending_ = false;  // the "{" line of the next object is read
};

// The whole file is one document, parsed at once; a document that does not
// parse is cleaned (UJsonUtil::LoadCleanJsonText) and parsed again.
class TWholeJsonObjectReader : public TJsonObjectReader {
public:
    explicit TWholeJsonObjectReader(const std::string& fileName);
    void Init() override;
    std::int64_t CurrentLineNumber() override { return 1; }
    void NextObject() override { ++objectsRead_; }

private:
    // One warning per file that holds more than its first value.
    void WarnIgnoredText(const std::string& fileName) const;
};

}  // namespace qm
