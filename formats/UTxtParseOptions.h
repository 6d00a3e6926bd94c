#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

class TTxtReader;

// How a delimited text file is read: encoding, start row, delimiter, quote
// character, header, multi-line records and column count. Delimiters are
// stored by name ("TAB", "WHITESPACE" or the character); flags as "-1"/"0".
// Keys of older sessions are read when the current key gives nothing.
class TTxtParseOptions : public TDataConvertModel {
    QM_CLASS(TTxtParseOptions)
public:
    // Every key but the file name, which the source options write.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Every setting but the file name.
    bool SameAs(const TDataConvertModel& other) override;
    // Gives the reader the file (checked: it must exist and not be empty) and
    // the settings.
    void ApplyToReader(TTxtReader& reader) const;
    // Every setting, the file name included, as one text.
    std::string SettingsKey() const;

    std::string FileName;
    std::string EncodingName;
    int StartRow = 0;  // 1-based
    char32_t Delimiter = 0;
    char32_t QuoteChar = 0;  // 0: none
    bool Header = false;
    bool MultiLine = false;
    int ColumnCount = 0;  // 0: from the data
};

}  // namespace qm
