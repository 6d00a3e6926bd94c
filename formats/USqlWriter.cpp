/*
 * Turns rows into SQL statements by filling a template that is built once per run. BeforeWork gets
 * the statement from TSqlCreator and splits it around its parameters; each row then resets the
 * split form, fills its columns with literals or NULL, and writes the result. The table structure
 * and the source's types and sample must be in place before BeforeWork, since the template and the
 * converter are prepared from them.
 */
#include "formats/USqlWriter.h"

#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr const char* kStatementEnd = ";\r\n";

}  // namespace

TSqlWriter::TSqlWriter() : SqlCreator(std::make_unique<TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* tableStruct) {
    SqlCreator->SetTableStruct(tableStruct);
    DestFieldNames = tableStruct->FieldNames;
}

void TSqlWriter::BeforeWork() {
    OpenFile();
    WritePrologue();
    Template = SqlCreator->GetSql() + kStatementEnd;
    // Splits the template with its terminator, so the text of a filled row already ends its
    // statement and Write adds nothing.
    row_ = SqlCreator->SplitRow(Template);
    converter_.Prepare(*SqlCreator);
}

void TSqlWriter::WritePrologue() {
    if (UUtf8::AsciiLower(SqlCreator->GetWriteMode()) == "replace")
        WriteText(SqlCreator->GetDeleteSql() + kStatementEnd);
}

void TSqlWriter::BeginRow() {
    row_.Reset();
}

void TSqlWriter::SetValue(int column, std::string_view value) {
    CheckEncodable(column, value);
    bool whole = false;
    // The converter reports through "whole" how the literal is to be placed, and Fill gets it
    // unchanged; SetNullValue passes true to replace the whole expression.
    std::string literal = converter_.Literal(static_cast<std::size_t>(column), std::string(value), whole);
    row_.Fill(static_cast<std::size_t>(column), std::move(literal), whole);
}

void TSqlWriter::SetNullValue(int column) {
    row_.Fill(static_cast<std::size_t>(column), "NULL", true);
}

void TSqlWriter::Write() {
    WriteText(row_.Text());
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct& structure) {
    // The inherited step runs first, because DestFieldNames as it stands afterwards may be given
    // to the model below.
    TFlatFileWriter::InitBySourceTableStruct(structure);
    // An export without a column list of its own writes the source's columns.
    if (TTableStruct* model = SqlCreator->GetTableStruct(); model && model->FieldNames.Empty())
        model->SetFieldNames(DestFieldNames);
    SqlCreator->SetFieldTypes(structure.FieldTypes);
}

void TSqlWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
    SqlCreator->ReadSourceSample(rows);
}

}  // namespace qm
