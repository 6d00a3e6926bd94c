#pragma once
// One input read as a shared-strings part through the element events alone, or with the reader of
// long texts reading them in steps: what the read hands on, as text. Both must agree, on a failure
// too, whatever steps the bytes arrive in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/XLSReadXLSXText.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm::fuzz {

// Hands out its bytes at most `step` at a time.
class TStepStream : public TStream {
public:
    TStepStream(const uint8_t* data, std::size_t size, std::size_t step) : data_(data), size_(size), step_(step) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::size_t n = std::min({static_cast<std::size_t>(count), step_, size_ - pos_});
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (origin == soBeginning) pos_ = std::min(static_cast<std::size_t>(offset), size_);
        return static_cast<std::int64_t>(pos_);
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t step_;
    std::size_t pos_ = 0;
};

// One line per item and report, the failure and what the last item was left holding. With
// takeFrom, the reader of long texts reads every text of that many bytes or more; taken gets the
// texts it read.
inline std::string ReadSstLog(const uint8_t* data, std::size_t size, std::size_t step, std::size_t takeFrom = 0,
                              int64_t* taken = nullptr) {
    using namespace qm::xlsx;
    TXGDDocXLSX doc;
    std::string log;
    doc.Errors.SetOnError([&](TXgdPErrors& e) { log += "report " + e.Text + "\n"; });
    doc.GetSst().OnReadString = [&](TCT_Rst& item) {
        log += "item " + item.Text;
        for (int32_t i = 0; i < item.r.Count(); ++i) log += "|run " + item.r.GetItems(i)->Text;
        log += "|phonetic " + std::to_string(item.rPh.Count()) + "\n";
    };
    std::optional<TXLSSharedTextReader> reader;
    if (takeFrom > 0) {
        reader.emplace(doc);
        reader->TakeFrom = takeFrom;
    }
    TStepStream stream(data, size, step);
    try {
        doc.LoadFromStream(stream);
    } catch (const std::exception& e) {
        log += std::string("failed ") + e.what() + "\n";
    }
    log += "left " + doc.GetSst().si.Text + "\n";
    if (reader && taken) *taken = reader->TextsTaken;
    return log;
}

}  // namespace qm::fuzz
