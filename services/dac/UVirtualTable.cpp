/*
 * Holds records in memory, built one at a time: Append opens an empty row, SetValue fills it, and
 * Post or the next Append moves it into the stored records. The field list changes only while the
 * table is closed, and closing drops the records, so stored rows match the fields. A row without
 * any value set is dropped by the next Append but stored by an explicit Post.
 */
#include "services/dac/UVirtualTable.h"

#include "foundation/Exception.h"
#include "foundation/UStringList.h"

namespace qm {

void TVirtualTable::AddField(std::string name, TFieldType dataType, std::int64_t size) {
    if (active_) throw Exception("Cannot add a field to an open table");
    defs_.push_back({std::move(name), dataType, size});
}

void TVirtualTable::ClearFields() {
    if (active_) throw Exception("Cannot remove the fields of an open table");
    defs_.clear();
}

std::ptrdiff_t TVirtualTable::FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i].Name, name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void TVirtualTable::Open() {
    active_ = true;
}

void TVirtualTable::Close() {
    Clear();
    active_ = false;
}

void TVirtualTable::Append() {
    if (!active_) throw Exception("Table is not open");
    CheckBrowseMode();
    // Fields that are never set keep a default TValue, so a stored row has one slot for each
    // field.
    editing_.assign(defs_.size(), TValue());
    inserting_ = true;
    modified_ = false;
}

void TVirtualTable::Post() {
    if (!inserting_) return;
    records_.push_back(std::move(editing_));
    editing_.clear();
    inserting_ = false;
    modified_ = false;
}

void TVirtualTable::CheckBrowseMode() {
    if (modified_) {
        Post();
    } else {
        editing_.clear();
        inserting_ = false;
    }
}

void TVirtualTable::Clear() {
    records_.clear();
    editing_.clear();
    inserting_ = false;
    modified_ = false;
}

void TVirtualTable::RequireEditing() const {
    if (!inserting_) throw Exception("Table is not in insert mode");
}

void TVirtualTable::SetValue(std::size_t field, TValue value) {
    RequireEditing();
    // Checked against the row, whose size was taken from the field list in Append.
    if (field >= editing_.size()) throw Exception("Field index out of range: " + std::to_string(field));
    editing_[field] = std::move(value);
    modified_ = true;
}

void TVirtualTable::SetValue(std::string_view field, TValue value) {
    const std::ptrdiff_t i = FieldIndex(field);
    if (i < 0) throw Exception("Field '" + std::string(field) + "' not found");
    SetValue(static_cast<std::size_t>(i), std::move(value));
}

}  // namespace qm
