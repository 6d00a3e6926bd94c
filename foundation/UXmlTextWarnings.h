#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UXmlEscape.h"

namespace qm {

// Says once per column, at its first row, that a text an XML-based file cannot hold as it
// stands (IsXmlText) was written otherwise, so that a changed value is never a silent one.
class TXmlTextWarnings {
public:
    // written: what the file holds in the text's place, for the message.
    explicit TXmlTextWarnings(std::string written) : written_(std::move(written)) {}
    // Forgets the columns warned of: a new file.
    void Reset() { warned_.clear(); }
    // row: 1-based, as the file counts it.
    void Check(std::size_t column, std::string_view text, std::int64_t row, std::string_view columnName,
               std::string_view file) {
        if (column < warned_.size() && warned_[column]) return;
        if (UXmlEscape::IsXmlText(text)) return;
        if (column >= warned_.size()) warned_.resize(column + 1);
        warned_[column] = true;
        Warn(row, columnName, file);
    }

private:
    void Warn(std::int64_t row, std::string_view columnName, std::string_view file) const;
    std::string written_;
    std::vector<bool> warned_;
};

}  // namespace qm
