#pragma once
#include <cstdint>
#include <vector>

#include "excel/base/XLSClasses.h"

// A compound file of one stream, "Workbook", written as the stream grows, so that no copy of a
// large workbook is held in memory: the stream's 512-byte sectors follow the header in order,
// and Finish adds the allocation table (with its DIFAT sectors past 109 of them), the directory
// and the header. A stream below the 4,096-byte cutoff belongs in the mini stream: it is held in
// memory until it passes the cutoff, and written as the compound file writer writes it.
namespace qm {

class TCfbWorkbookWriter : public TStream {
public:
    // file: an empty stream that can be written again where it was written (not owned).
    explicit TCfbWorkbookWriter(TStream& file) : file_(file) {}

    // Raises EStreamError "Stream read error".
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override { return size_; }
    // The rest of the compound file after the stream's last byte.
    void Finish();

    static constexpr std::int64_t SectorSize = 512;
    static constexpr std::int64_t MiniCutoff = 4096;

private:
    void Spill();
    void WritePending();

    TStream& file_;
    std::vector<std::uint8_t> small_;  // the stream while it is below the cutoff
    bool spilled_ = false;
    // Bytes written at pendingAt_ on, not yet in the file: records come a few bytes at a time.
    std::vector<std::uint8_t> pending_;
    std::int64_t pendingAt_ = 0;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

}  // namespace qm
