#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/UColumnConverter.h"
#include "database/UFlatFileWriter.h"
#include "database/USqlCreator.h"
#include "database/UTableStruct.h"

namespace qm {

// Writes each row as one SQL statement for a table into a script file: for
// the write mode "Replace" a delete statement first, then per row the
// insert, update or upsert of the write mode, each ending with ";" CR LF.
// Values become literals of the table's dialect.
// Order: file name and encoding, SetTableStruct, InitBySourceTableStruct,
// ReadSourceSample, BeforeWork; per row BeginRow, SetValue, Write; AfterWork.
class TSqlWriter : public TFlatFileWriter {
    QM_CLASS(TSqlWriter)
public:
    TSqlWriter();
    ~TSqlWriter() override;

    // The model (not owned) gives the dialect, names, write mode and key; its
    // written fields become the output columns.
    void SetTableStruct(TTableStruct* tableStruct);

    // Opens the file and writes the prologue; builds the row template.
    void BeforeWork() override;
    void BeginRow() override;
    // The column's literal in place of its parameter. Raises for a value that
    // cannot be a literal of its column (a number that is none).
    void SetValue(int column, std::string_view value) override;
    // NULL in place of the parameter's whole expression; an empty text stays ''.
    void SetNullValue(int column) override;
    void Write() override;
    // The source's numeric columns, besides the inherited names and types.
    void InitBySourceTableStruct(TTableStruct& structure) override;
    bool NeedReadSourceSample() override { return true; }
    // Date formats and numeric columns from the source's first rows.
    void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;

    // The delete statement for "Replace"; nothing for other write modes.
    void WritePrologue();

    std::unique_ptr<TSqlCreator> SqlCreator;
    std::string Template;  // the write mode's statement, ";" and CR LF

private:
    TLiteralRow row_;  // the current row's statement
    TColumnConverter converter_;  // the run's literals, per column
};

}  // namespace qm
