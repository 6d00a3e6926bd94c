/*
 * Provides a source and a destination without files or a database, with switches to make chosen
 * calls fail. The source options copy their fields into a new reader, and the reader serves rows
 * by a 1-based index. On the other side the recording writer gathers values between BeginRow and
 * Write and keeps every finished row. Counters on both show how often they were opened, closed or
 * aborted, and hooks let a test step in at a given call.
 */
#pragma once
// Sources and destinations held in memory, for the record loop's tests and benchmark.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UDataReader.h"
#include "foundation/UDataWriter.h"
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

namespace qm::test {

// Rows held in memory. Row r (1-based) shows Rows[(r - 1) % Rows.size()], so a few rows can
// stand for many; RowTotal rows exist. The count can be hidden (-1); once opened for the run
// (not for samples), HasNext and FilteredValue can fail.
class TMemoryReader : public TDataReader {
    QM_CLASS(TMemoryReader)
public:
    void Open() override {
        RowIndex = 1;
        Sampling = false;
        ++Opens;
    }
    // The requested number of rows is ignored. Opens is not raised, so that counter shows real
    // runs alone.
    void OpenFirst(std::int64_t) override {
        RowIndex = 1;
        Sampling = true;
    }
    void Close() override { ++Closes; }
    void GotoIndex(std::int64_t rowIndex) override {
        RowIndex = rowIndex;
        ++Gotos;
    }
    bool HasNext() override {
        // Fails at one exact row: with HasNextFailsAt = 4, rows 1 to 3 are delivered and the check
        // for row 4 throws, before the hook below is called.
        if (!Sampling && HasNextFailsAt > 0 && RowIndex == HasNextFailsAt)
            throw Exception("The source broke off.");
        if (OnHasNext) OnHasNext();
        return RowIndex >= 1 && RowIndex <= RowTotal;
    }
    void Next() override { ++RowIndex; }
    // A column outside Names throws std::out_of_range.
    std::string GetFieldName(int column) override { return Names.at(static_cast<std::size_t>(column)); }
    std::string FilteredValue(int column) override {
        // The failure sits here and not in GetFieldText, so the raw text of the same cell can
        // still be read afterwards.
        if (RowIndex == FailsAt.first && column == FailsAt.second) throw Exception("unreadable");
        return GetFieldText(column);
    }
    std::string GetFieldText(int column) override {
        // With three stored rows, row 5 shows Rows[(5 - 1) % 3], the second one. Rows must not be
        // empty, as the remainder would then divide by zero.
        const auto& row = Rows[static_cast<std::size_t>(RowIndex - 1) % Rows.size()];
        return row[static_cast<std::size_t>(column)];
    }
    std::int64_t GetRowCount() override { return KnownCount ? RowTotal : -1; }
    int GetFieldCount() override { return static_cast<int>(Names.size()); }
    std::string GetSourceDescription() override {
        return "From Memory: " + std::to_string(RowTotal) + " rows";
    }
    std::string GetBadFileName() override { return BadFile; }

    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
    std::int64_t RowTotal = 0;
    bool KnownCount = true;
    std::int64_t HasNextFailsAt = 0;              // 0: never
    // The default matches no cell, because column numbers start at 0.
    std::pair<std::int64_t, int> FailsAt{0, -1};  // the cell (row, column) that cannot be read
    std::function<void()> OnHasNext;
    std::string BadFile;
    int Opens = 0, Closes = 0, Gotos = 0;
    bool Sampling = false;
};

// Rows "<row>.<column>" (1-based row, 0-based column) for the given names.
inline std::vector<std::vector<std::string>> NumberedRows(std::size_t columns, std::int64_t rows) {
    std::vector<std::vector<std::string>> result;
    // NumberedRows(2, 2) gives {"1.0", "1.1"} and {"2.0", "2.1"}, so a misplaced value tells where
    // it came from.
    for (std::int64_t r = 1; r <= rows; ++r) {
        auto& row = result.emplace_back();
        for (std::size_t c = 0; c < columns; ++c) row.push_back(std::to_string(r) + "." + std::to_string(c));
    }
    return result;
}

// A source whose reader is a TMemoryReader made from the fields below.
class TMemorySourceOptions : public TSourceOptions {
    QM_CLASS(TMemorySourceOptions)
public:
    // Copies the fields as they are now; later changes to them do not reach this reader. The
    // failure settings and the hook have no fields here and must be set on the reader through
    // Memory().
    void CreateDataReader() override {
        auto reader = std::make_unique<TMemoryReader>();
        reader->Names = Names;
        reader->Rows = Rows;
        // A total larger than Rows makes the reader repeat them, which gives a long run from
        // little memory.
        reader->RowTotal = RowTotal < 0 ? static_cast<std::int64_t>(Rows.size()) : RowTotal;
        reader->KnownCount = KnownCount;
        reader->BadFile = BadFile;
        CreatedReader = std::move(reader);
    }
    void ConfigDataReader() override {}
    std::string GetSourceDescription() override { return "memory"; }
    std::string GetSourceShortName() override { return "memory"; }
    void SetSourceName(const std::string&) override {}
    void SetProperty(const std::string&, const std::string&) override {}
    std::string GetProperty(const std::string&) override { return {}; }

    // Creates the reader on first use, so a test can prepare it before the run. A later
    // CreateDataReader replaces it, and settings made through this reference are lost. The cast
    // needs a reader made by this class.
    TMemoryReader& Memory() {
        if (!CreatedReader) CreateDataReader();
        return static_cast<TMemoryReader&>(*CreatedReader);
    }

    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
    std::int64_t RowTotal = -1;  // -1: as many as Rows
    bool KnownCount = true;
    std::string BadFile;
};

// Records what the loop does with it; hooks may throw to make a call fail.
class TRecordingWriter : public TDataWriter {
    QM_CLASS(TRecordingWriter)
public:
    const TStringList& GetFieldNames() override { return Names; }
    void BeforeWork() override { ++BeforeWorks; }
    void AfterWork() override {
        // Counted before the throw, so a failed close still shows up as an attempt.
        ++AfterWorks;
        if (AfterWorkFails) throw Exception("The destination cannot be closed.");
    }
    void AbortWork() override { ++AbortWorks; }
    void BeginRow() override {
        // A hook that throws leaves the previous row's values in Row.
        if (OnBeginRow) OnBeginRow();
        Row.clear();
    }
    void SetValue(int column, std::string_view value) override {
        // Counts attempts, including those the hook then makes fail.
        ++SetValues;
        if (OnSetValue) OnSetValue(column, value);
        // Stores a copy, since the view need not outlive the call. Values line up in the order
        // they arrive; the column number goes to the hook alone.
        Row.emplace_back(value);
    }
    void Write() override {
        // When the hook throws, the row is not recorded, so Written holds just the rows that got
        // through.
        if (OnWrite) OnWrite();
        Written.push_back(Row);
    }
    std::string GetDestDescription() override { return "To Memory"; }
    bool NeedInitBySourceTableStruct() override { return false; }

    TStringList Names;
    std::vector<std::string> Row;
    std::vector<std::vector<std::string>> Written;
    int BeforeWorks = 0, AfterWorks = 0, AbortWorks = 0;
    std::int64_t SetValues = 0;
    bool AfterWorkFails = false;
    std::function<void()> OnBeginRow, OnWrite;
    std::function<void(int, std::string_view)> OnSetValue;
};

// A destination whose writer the test makes; every PrepareDataWriter makes a new one.
class TMemoryDestOptions : public TDestOptions {
    QM_CLASS(TMemoryDestOptions)
public:
    // The function must not be empty: PrepareDataWriter calls it unchecked, and an empty
    // std::function throws std::bad_function_call.
    explicit TMemoryDestOptions(std::function<std::unique_ptr<TDataWriter>()> makeWriter)
        : MakeWriter(std::move(makeWriter)) {}

    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    void CreateDataWriters() override {}
    void PrepareDataWriter() override { SetOwnedDataWriter(MakeWriter()); }
    bool NeedsAllSourceColumns() override { return AllSourceColumns; }
    // Kept so that a test can see which names arrived for the later items.
    void RefreshAfterNTo1First(const TStringList& names) override { LaterItemNames = names; }
    std::string SummaryText() override { return "memory"; }
    std::string GetDestShortName() override { return "memory"; }
    void AddDefaultItems() override {}

    std::function<std::unique_ptr<TDataWriter>()> MakeWriter;
    bool AllSourceColumns = false;
    TStringList LaterItemNames;
};

}  // namespace qm::test
