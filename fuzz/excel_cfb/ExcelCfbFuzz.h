#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/model/BIFF_Stream.h"
#include "foundation/Exception.h"
#include "services/cfb/UCompoundFile.h"

namespace qm::fuzz {

// Every element of the tree read to its end, and the tree written and read again.
inline void WalkCompoundFile(const uint8_t* data, std::size_t size) {
    TCompoundFile file;
    try {
        file.LoadFromMemory(data, size);
    } catch (const Exception&) {
        return;
    }
    std::vector<const TCfbElement*> todo{&file.Root()};
    std::vector<uint8_t> buffer(4096);
    while (!todo.empty()) {
        const TCfbElement* element = todo.back();
        todo.pop_back();
        for (const auto& child : element->Children()) todo.push_back(child.get());
        if (element->IsStorage()) continue;
        uint64_t total = 0;
        for (std::size_t n; (n = element->ReadAt(total, buffer.data(), buffer.size())) > 0;) total += n;
        if (total != element->Size()) throw std::logic_error("a stream read short of its size");
    }
    const std::vector<uint8_t> image = file.SaveToMemory();
    TCompoundFile again;
    again.LoadFromMemory(image.data(), image.size());
    if (again.Root().Children().size() != file.Root().Children().size()) {
        throw std::logic_error("the written file lost elements");
    }
}

// The workbook stream's records, each joined with its continuations; a FILEPASS record is
// tried with a password, and decryption goes on when it fits.
inline void WalkRecords(const uint8_t* data, std::size_t size) {
    TMemoryStream source;
    source.WriteBuffer(data, static_cast<int64_t>(size));
    TExtraObjects kept;
    TXLSStream stream;
    stream.SourceStream = &source;
    stream.ExtraObjects = &kept;
    try {
        stream.OpenRead("");
        stream.Seek(0, 0);
        // Kept from input to input: zeroing 256 KiB for each one would cost more than the walk.
        static std::vector<uint8_t> record(65536 * 4);
        uint16_t id = 0, length = 0;
        for (int records = 0; records < 100000 && stream.ReadHeader(id, length) == 4; ++records) {
            stream.BeginJoin();
            int32_t got = stream.Read(record.data(), length);
            for (int pieces = 0; pieces < 3 && stream.PeekRecordId() == BIFFRECID_CONTINUE; ++pieces) {
                const int32_t more = stream.PeekRecordLength();
                got += stream.Read(record.data() + got, more);
            }
            stream.EndJoin();
            if (id == BIFFRECID_FILEPASS && got >= 54 && !stream.Decrypting()) {
                if (!stream.SetReadPassword(record.data(), "secret")) {
                    stream.SetReadPassword(record.data(), "VelvetSweatshop");
                }
            }
        }
    } catch (const Exception&) {
    }
}

inline int OpenCompoundInput(const uint8_t* data, std::size_t size) {
    WalkCompoundFile(data, size);
    WalkRecords(data, size);
    return 0;
}

}  // namespace qm::fuzz
