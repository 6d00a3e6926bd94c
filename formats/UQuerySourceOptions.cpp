/*
 * Makes the result of one SQL text the source of an unload. The text lives in QueryPart, which is
 * saved, loaded and compared along with the inherited options. GetRunSql turns it into the
 * statement that ConfigDataReader gives to the reader and ApplySelectedColumns to the table
 * structure, so rows and columns come from the same text. CreateDataReader throws while no source
 * database is connected.
 */
#include "formats/UQuerySourceOptions.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

TQuerySourceOptions::TQuerySourceOptions() : QueryPart(std::make_unique<TSourceQueryOptions>()) {
    // The base constructor made a plain structure: this one reads the result columns.
    TQuerySourceOptions::CreateTableStruct();
    TQuerySourceOptions::SetSourceName("Data");
}

TQuerySourceOptions::~TQuerySourceOptions() = default;

void TQuerySourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::SaveToFile(fileName, section);
    QueryPart->SaveToFile(fileName, section);
}

void TQuerySourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    QueryPart->LoadFromFile(fileName, section);
}

bool TQuerySourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TQuerySourceOptions>(other);
    return QueryPart->SameAs(*o.QueryPart) && TSourceOptions::SameAs(other);
}

std::string TQuerySourceOptions::Describe() {
    return TSourceOptions::Describe() + "\r\nSource Field Morvek Type:\r\n" + GetSelectedFieldTypes().Text();
}

void TQuerySourceOptions::CreateTableStruct() {
    auto structure = std::make_unique<TDBTableStruct>();
    structure->SetDBObject(SourceDBObject);
    TableStruct = std::move(structure);
}

void TQuerySourceOptions::CreateDataReader() {
    if (!SourceConvertObjectFactory) throw Exception("No source database is connected.");
    CreatedReader = SourceConvertObjectFactory->CreateReader();
}

// Trimming comes first, so that a semicolon followed by blanks or line breaks is still found at
// the end. Just one is removed: "select 1;;" gives "select 1;". An empty query stays empty.
std::string TQuerySourceOptions::GetRunSql() const {
    std::string sql = UStringUtil::Trim(TSourceQueryOptions::NormalizeLineBreaks(GetSql()));
    if (!sql.empty() && sql.back() == ';') sql.pop_back();
    return sql;
}

void TQuerySourceOptions::ConfigDataReader() {
    auto& reader = static_cast<TUniDBReader&>(Reader());
    reader.SourceKind = "Query";
    reader.Sql = GetRunSql();
}

void TQuerySourceOptions::ApplySelectedColumns() {
    TDBTableStruct& structure = DBTableStruct();
    // The statement the run reads, so that the probe sees the same columns.
    structure.FillStructFromSql(GetRunSql());
    // With either list empty, the fields stay as the statement gave them.
    if (!OriginColumnNames.Empty() && !Columns.Empty()) structure.SetFieldNames(GetSelectedColumnNames());
}

std::string TQuerySourceOptions::GetSourceDescription() {
    // Lengths count characters, not bytes, so a multi-byte character is not cut. A query of 84
    // characters comes back whole; one of 85 becomes its first 80 plus the four of " ...", 84
    // again.
    const std::string& sql = GetSql();
    if (UUtf8::Length(sql) < 85) return sql;
    return std::string(UUtf8::Left(sql, 80)) + " ...";
}

void TQuerySourceOptions::SetSourceName(const std::string& name) {
    ItemName = name;
    ItemTitle = name;
}

}  // namespace qm
