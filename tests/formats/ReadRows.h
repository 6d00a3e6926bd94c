#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UDataReader.h"

using TRows = std::vector<std::vector<std::string>>;

struct TRead {
    std::int64_t RowCount = 0;
    std::vector<std::string> Columns;
    TRows Rows;
};

// Reads as the record loop does: the total, row 1, then rows while they exist
// and the total is not passed. A value that raises reads as "!" and the message.
inline TRead ReadAll(qm::TDataReader& reader) {
    TRead read;
    reader.Open();
    read.RowCount = reader.GetRowCount();
    for (int i = 0; i < reader.GetFieldCount(); ++i) read.Columns.push_back(reader.GetFieldName(i));
    if (read.RowCount > 0) reader.GotoIndex(1);
    while (reader.HasNext() && reader.GetRowIndex() <= read.RowCount) {
        std::vector<std::string> row;
        for (int i = 0; i < reader.GetFieldCount(); ++i) {
            try {
                row.push_back(reader.GetFieldText(i));
            } catch (const std::exception& e) {
                row.push_back(std::string("!") + e.what());
            }
        }
        read.Rows.push_back(std::move(row));
        reader.Next();
    }
    reader.Close();
    return read;
}
