#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/dac/UDataSet.h"

namespace qm {

// An in-memory table of records, filled one appended record at a time;
// the bulk loader reads it.
class TVirtualTable {
public:
    // Fields are defined while the table is closed.
    void AddField(std::string name, TFieldType dataType, std::int64_t size = 0);
    void ClearFields();
    const std::vector<TFieldDef>& FieldDefs() const { return defs_; }
    // -1 when there is no such field (names compare without case).
    std::ptrdiff_t FieldIndex(std::string_view name) const;

    void Open();
    // Drops the records and the record being edited.
    void Close();
    bool Active() const { return active_; }

    // Starts a new record after the last one; the record being edited is
    // posted first when a value was set, and dropped when none was.
    void Append();
    // Stores the record being edited (nothing when none is).
    void Post();
    // Settles the record being edited as Append does before it starts a new one.
    void CheckBrowseMode();
    // Removes every record, the one being edited too.
    void Clear();

    // Sets a value of the record being edited; raises when no record is.
    void SetValue(std::size_t field, TValue value);
    void SetValue(std::string_view field, TValue value);

    std::size_t RecordCount() const { return records_.size(); }
    const std::vector<TValue>& Record(std::size_t i) const { return records_.at(i); }

private:
    void RequireEditing() const;

    std::vector<TFieldDef> defs_;
    std::vector<std::vector<TValue>> records_;
    std::vector<TValue> editing_;
    bool active_ = false;
    bool inserting_ = false;
    bool modified_ = false;
};

}  // namespace qm
