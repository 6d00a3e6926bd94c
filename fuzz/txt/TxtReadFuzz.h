#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

#include "formats/ULineTextParser.h"
#include "formats/UTxtReader.h"
#include "fuzz/FuzzScratchFile.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// The first four bytes choose the settings (delimiter, quote, encoding, then multi-line, header,
// column count and start row); the rest is the file. Each record is read as the record loop
// reads it, then the file is read again by position. The reader's own errors are expected;
// anything else escaping is a finding.
inline int ReadTxtInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static constexpr char32_t kDelimiters[] = {U',', U';', U'\t', U'|', U' ', U'"', U'\u00A7', U'\u20AC'};
    static constexpr char32_t kQuotes[] = {U'"', 0, U'\'', U',', U'\u00AB', U'"', U'"', U'|'};
    static const char* const kEncodings[] = {"Auto Detect", "Ansi", "UTF-8", "Unicode", "Unicode Big Endian", ""};
    if (!WriteScratchFile(data + 4, size - 4)) return 0;
    const std::string& file = ScratchFile();
    const uint8_t flags = data[3];
    const char32_t delimiter = kDelimiters[data[0] % std::size(kDelimiters)];
    const char32_t quote = kQuotes[data[1] % std::size(kQuotes)];
    {
        // Split in place, the bytes give the fields that a copy of them gives.
        const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
        TLineTextParser copied, inPlace;
        for (TLineTextParser* parser : {&copied, &inPlace}) {
            parser->SetDelimiter(delimiter);
            parser->SetQuoteChar(quote);
        }
        copied.Parse(std::string(text));
        inPlace.SplitInPlace(text);
        if (copied.Count() != inPlace.Count()) throw std::logic_error("field count split in place");
        for (std::size_t i = 0; i < copied.Count(); ++i)
            if (copied.FieldView(i) != inPlace.FieldView(i) || copied.Field(i) != inPlace.Field(i))
                throw std::logic_error("field split in place");
    }
    TTxtReader reader;
    reader.SetDelimiter(delimiter);
    reader.SetQuoteChar(quote);
    reader.SetEncodingName(kEncodings[data[2] % std::size(kEncodings)]);
    reader.SetMultiLine(flags & 1);
    reader.SetHasHeader(flags & 2);
    reader.SetColumnCount((flags >> 2) & 3);
    reader.SetStartRow(1 + ((flags >> 4) & 3));
    try {
        reader.SetFileName(file);
        reader.Open();
        const std::int64_t total = reader.GetRowCount();
        if (total < 0) throw std::logic_error("negative row count");
        for (; reader.HasNext(); reader.Next()) {
            for (std::size_t i = 0; i < reader.ValueCount(); ++i) (void)reader.Value(i);
            for (int i = 0; i < reader.GetFieldCount(); ++i) (void)reader.GetFieldText(i);
            (void)reader.GetPositionText();
        }
        if (total > 0) {
            reader.GotoIndex(1);
            for (int i = 0; i < reader.GetFieldCount() && reader.HasNext(); ++i) (void)reader.GetFieldText(i);
        }
        reader.Close();
    } catch (const Exception&) {
        // Bad data, an unknown encoding or a column past the end: reported, not a finding.
    }
    return 0;
}

}  // namespace qm::fuzz
