/*
 * Two small data readers that let tests feed rows to code under test without a database or a real
 * file. One serves rows it was given, the other makes up each text from its position. Both keep
 * their place in the inherited RowIndex: Open sets it to one, HasNext compares it with the row
 * count and Next moves it on.
 */
#pragma once
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UDataReader.h"
#include "foundation/UFileReader.h"

// Rows held in memory; the count can be hidden (-1). Column "bad" cannot be read.
class TListReader : public qm::TDataReader {
    QM_CLASS(TListReader)
public:
    TListReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows,
                bool knownCount = true)
        : names_(std::move(names)), rows_(std::move(rows)), knownCount_(knownCount) {}

    void Open() override { RowIndex = 1; }
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override { RowIndex = rowIndex; }
    // Both ends are checked, so after GotoIndex(0), or past the last row, reading stops before
    // GetFieldText could index outside rows_.
    bool HasNext() override { return RowIndex >= 1 && RowIndex <= static_cast<std::int64_t>(rows_.size()); }
    void Next() override { ++RowIndex; }
    std::string GetFieldName(int column) override { return names_.at(static_cast<std::size_t>(column)); }
    std::string GetFieldText(int column) override {
        // The column name is looked at before the row, so "bad" fails on whichever row is current.
        if (names_.at(static_cast<std::size_t>(column)) == "bad")
            throw qm::Exception("Read Data, Out of index: 1");
        // RowIndex counts from one and the vector from zero. A row shorter than the names makes
        // at() throw.
        return rows_.at(static_cast<std::size_t>(RowIndex - 1)).at(static_cast<std::size_t>(column));
    }
    // Hiding the count affects just this answer; HasNext still goes by the real size.
    std::int64_t GetRowCount() override { return knownCount_ ? static_cast<std::int64_t>(rows_.size()) : -1; }
    int GetFieldCount() override { return static_cast<int>(names_.size()); }
    std::string GetSourceDescription() override { return "From List: " + std::to_string(rows_.size()); }
    std::string GetBadFileName() override { return badFile_; }

    // Public so that a test can set what GetBadFileName returns.
    std::string badFile_;

private:
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> rows_;
    bool knownCount_;
};

// A file reader whose column i of row r holds "r.i".
class TTestFileReader : public qm::TFileReader {
    QM_CLASS(TTestFileReader)
public:
    explicit TTestFileReader(int columns = 3) {
        for (int i = 0; i < columns; ++i) ColumnNames.Add("c" + std::to_string(i));
    }
    void Open() override { RowIndex = 1; }
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override { RowIndex = rowIndex; }
    // LineCount is inherited and not set here; it decides how many rows there seem to be.
    bool HasNext() override { return RowIndex <= LineCount; }
    void Next() override { ++RowIndex; }
    std::int64_t GetRowCount() override { return LineCount; }
    std::string ColumnValueNoFileName(int column) override {
        // Rows count from one and columns from zero: the first text is "1.0".
        return std::to_string(RowIndex) + "." + std::to_string(column);
    }
};
