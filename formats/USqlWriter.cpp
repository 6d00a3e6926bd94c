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
    row_ = SqlCreator->SplitRow(Template);
}

void TSqlWriter::WritePrologue() {
    if (UUtf8::AsciiLower(SqlCreator->GetWriteMode()) == "replace")
        WriteText(SqlCreator->GetDeleteSql() + kStatementEnd);
}

void TSqlWriter::BeginRow() {
    row_.Reset();
}

void TSqlWriter::SetValue(int column, std::string_view value) {
    SqlCreator->FillLiteral(row_, static_cast<std::size_t>(column), std::string(value));
}

void TSqlWriter::Write() {
    WriteText(row_.Text());
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct& structure) {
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
