#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exception.h"

// Compound files (the container of .xls workbooks): a tree of storages and
// streams in fixed-size sectors, read from a file or a memory image and
// written as version 3 with 512-byte sectors.
namespace qm {

// "Compound file is damaged: <what>".
class ECompoundFileDamaged : public Exception {
public:
    explicit ECompoundFileDamaged(const std::string& what) : Exception("Compound file is damaged: " + what) {}
};

class TCompoundImage;

// A storage or a stream. A stream read from a file or image reads its sectors
// there until it is changed; then it holds its own bytes.
class TCfbElement {
public:
    static constexpr std::size_t MaxNameLength = 31;  // UTF-16 units

    TCfbElement(std::string name, bool storage);
    ~TCfbElement();
    TCfbElement(const TCfbElement&) = delete;
    TCfbElement& operator=(const TCfbElement&) = delete;

    const std::string& Name() const { return name_; }
    bool IsStorage() const { return storage_; }
    std::array<std::uint8_t, 16> Clsid{};
    std::uint32_t StateBits = 0;

    // ---- streams ----
    std::uint64_t Size() const;
    // Up to count bytes from offset; the number read.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    // The stream's bytes as its own, for changing.
    std::vector<std::uint8_t>& Bytes();
    std::vector<std::uint8_t> ReadAll() const;
    // The bytes from offset on that lie in one piece of memory, and how many there are
    // (sectors that follow each other in the file are one piece); nullptr at the end, and for
    // a stream read from a file, which is read with ReadAt. Valid until the stream is changed.
    const std::uint8_t* Span(std::uint64_t offset, std::size_t& available) const;

    // ---- storages ----
    // The child of that name, compared as the format does (ignoring case); nullptr when none.
    TCfbElement* Find(std::string_view name) const;
    // A new empty stream or storage; one of that name is replaced. Raises for
    // names the format cannot hold.
    TCfbElement* CreateStream(std::string_view name);
    TCfbElement* CreateStorage(std::string_view name);
    // False when there is none of that name.
    bool Destroy(std::string_view name);
    // Copies every child, with CLSIDs and state bits, into dest (replacing
    // equal names); names in `except` are left out.
    void CopyTo(TCfbElement& dest, const std::vector<std::string>& except = {}) const;
    const std::vector<std::unique_ptr<TCfbElement>>& Children() const { return children_; }

private:
    friend class TCompoundFile;
    friend class TCfbReader;
    TCfbElement* Add(std::unique_ptr<TCfbElement> child);

    std::string name_;
    bool storage_;
    std::vector<std::unique_ptr<TCfbElement>> children_;
    // A stream's bytes: its own, or the units of the image it lies in.
    std::vector<std::uint8_t> own_;
    std::shared_ptr<const TCompoundImage> image_;
    std::vector<std::uint64_t> units_;  // file offset of each unit
    std::uint32_t unitSize_ = 0;  // a power of two
    std::uint32_t unitShift_ = 0;
    std::uint64_t size_ = 0;
};

class TCompoundFile {
public:
    TCompoundFile();
    ~TCompoundFile();
    TCompoundFile(TCompoundFile&&) noexcept;
    TCompoundFile& operator=(TCompoundFile&&) noexcept;

    // The signature at the start of the bytes.
    static bool IsCompoundFile(const void* data, std::size_t size);
    static bool IsCompoundFileName(const std::string& fileName);

    // Replace the tree by the file's; ECompoundFileDamaged for bad structure,
    // EFOpenError when the file cannot be read.
    void LoadFromFile(const std::string& fileName);
    void LoadFromMemory(const void* data, std::size_t size);
    void LoadFromImage(std::vector<std::uint8_t> image);

    TCfbElement& Root() { return *root_; }
    const TCfbElement& Root() const { return *root_; }

    // Writes version 3 sector by sector through the sink.
    void Save(const std::function<void(const void* data, std::size_t size)>& sink) const;
    std::vector<std::uint8_t> SaveToMemory() const;
    // Through a temporary file renamed into place.
    void SaveToFile(const std::string& fileName) const;

private:
    std::unique_ptr<TCfbElement> root_;
};

}  // namespace qm
