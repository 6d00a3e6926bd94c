#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "formats/UJsonObjectReader.h"
#include "foundation/Exception.h"
#include "fuzz/FuzzScratchFile.h"

namespace qm::fuzz {

// One input as a file of one JSON object a line: the count the reader takes when it
// opens the file must be the number of objects it then reads, line by line. The
// first byte chooses whether an object line goes first (so that the first value
// always parses and every input is counted) or the rest is the file as it stands.
// Parse and read errors are expected; anything else escaping, or a count that
// differs, is a finding.
inline int ReadJsonLinesInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string bytes = (data[0] & 1) ? std::string() : std::string("{}\n");
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!WriteScratchFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) return 0;
    try {
        TOneLineJsonObjectReader reader(ScratchFile());
        const std::int64_t counted = reader.ObjectCount();
        reader.Rewind();
        std::int64_t read = 0;
        for (;;) {
            reader.NextObject();
            if (reader.CurrentText().empty()) break;  // an object line is never blank
            ++read;
        }
        if (read != counted)
            throw std::logic_error("counted " + std::to_string(counted) + " objects, read " + std::to_string(read));
    } catch (const EjsnJSONParseError&) {
    } catch (const Exception&) {
    }
    return 0;
}

}  // namespace qm::fuzz
