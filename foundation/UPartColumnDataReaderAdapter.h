#pragma once
#include <memory>

#include "foundation/UPartColumnDataReader.h"

namespace qm {

// Keeps the column window that a source made last.
class TPartColumnDataReaderAdapter {
public:
    // A new window over the reader, replacing (and freeing) the last one.
    TPartColumnDataReader* Adapt(TDataReader* reader, const TStringList& columns) {
        Current = std::make_unique<TPartColumnDataReader>(reader, columns);
        return Current.get();
    }

    std::unique_ptr<TPartColumnDataReader> Current;
};

}  // namespace qm
