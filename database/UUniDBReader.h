#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "database/UDBHelper.h"
#include "database/UDBReader.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/UUniScript.h"

namespace qm {

// The row source of unloads: a table or query of the connected database,
// read forward row by row. Values come as text; with LOB-to-file options
// (TBlobUnloadOptions) FilteredValue writes each LOB value into a file of its
// own and gives the file's path. The source options set SourceKind ("Table"
// or "Query"), Sql and LobOptions before Open.
class TUniDBReader : public TDBReader {
    QM_CLASS(TUniDBReader)
public:
    TUniDBReader();
    ~TUniDBReader() override;

    // Keeps the connection (not owned) and makes the dialect of its provider.
    void SetConnection(TUniConnection* connection);

    // Runs the statement ("select ..." as a query, anything else as a script
    // whose last statement gives the rows); row 1 becomes current. An SQL
    // error fails the open.
    void Open() override;
    void Close() override;
    // A table source reads at most rowCount rows (the statement stays as it
    // is); a query source opens as Open does.
    void OpenFirst(std::int64_t rowCount) override;
    // Moves forward to the row; never backwards.
    void GotoIndex(std::int64_t rowIndex) override;
    bool HasNext() override;
    void Next() override;
    std::string GetFieldName(int column) override;
    std::string GetFieldText(int column) override;
    std::string FilteredValue(int column) override;
    // A text field's own text, without a copy.
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // Numbers and dates formatted straight into out.
    void AppendFilteredValue(int column, std::string& out, std::string& scratch) override;
    // Integers, floats and dates as their bits, for the loop's thread to format;
    // the rest as AppendFilteredValue's text.
    bool AppendRawValue(int column, std::string& out, std::string& scratch) override;
    TRawFormat RawFormat() override { return &FormatRawValue; }
    // An integer within 2^53 and a float of a float field: their texts read back as exactly
    // the number. Dates and the rest go as their texts.
    TRawNumber RawNumber() override { return &ReadRawNumber; }
    bool TypedNumber(int column, TTypedNumber& out) override;
    void AppendPositionText(std::string& out) override;
    // Not while LOB values are written into files: that must follow the loop.
    bool CanReadAhead() override;
    void SetFetchRows(std::int32_t rows) override;
    std::int32_t GetFetchRows() override;

    // RowCount from the component's count, else from a count statement; -1
    // when neither works.
    void ComputeRowCount(const std::string& sql);
    // Counted at the first call after an open, not by the open: a sample or a run that does
    // not ask runs no count statement, which on a large table costs minutes.
    std::int64_t GetRowCount() override;

    bool IsNullValue(int column) override;

    TUniQuery& GetQuery() { return *Query; }

private:
    std::optional<std::string> uncounted_;  // the statement of an open not counted yet

    void RecreateQuery();
    void ExecuteQuery(const std::string& sql);
    void FillFieldNames();
    std::string FieldValueText(int column, bool lobFiles);
    // The field's value text is its AsString.
    static bool FormatsOwnText(TFieldType type);
    static bool AppendExactFloat(TFieldType type, const TValue& value, std::string& out);
    static void FormatRawValue(std::string_view raw, std::string& out);
    static bool ReadRawNumber(std::string_view raw, TTypedNumber& value);
    std::string SaveLobToFile(const TField& field);
    void ScriptError(const std::exception& error, const std::string& sql);

    TUniConnection* Connection = nullptr;
    std::unique_ptr<TUniQuery> Query;
    std::unique_ptr<TUniScript> Script;
    std::unique_ptr<TDBHelper> DBHelper;
    std::string raw_;  // TypedNumber's raw form
};

}  // namespace qm
