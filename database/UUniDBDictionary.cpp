/*
 * Answers dictionary questions over one connection in two ways: GetObjects filters the "Tables"
 * metadata by catalog, schema and type, while QueryColumn runs SQL through OpenQuery and collects
 * the first column. The caller owns the query that CreateQuery or OpenQuery returns.
 */
#include "database/UUniDBDictionary.h"

#include "foundation/UDBUtil.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniMetaData.h"
#include "services/dac/UUniQuery.h"

namespace qm {

std::string TUniDBDictionary::GetConnectionText() const {
    // Without a connection the text is empty, not an error.
    const TUniConnection* c = GetConnection();
    return c ? UDBUtil::GetConnectionText(c->Username, c->Server, c->Port, c->Database) : std::string();
}

TStringList TUniDBDictionary::GetObjects(const std::string& schema, const std::string& tableType) {
    TUniMetaData meta(GetConnection());
    meta.MetaDataKind = "Tables";
    meta.Restrictions.SetValue("TABLE_CATALOG", GetDatabaseName());
    meta.Restrictions.SetValue("TABLE_SCHEMA", NormalizeName(schema));
    meta.Restrictions.SetValue("TABLE_TYPE", tableType);
    meta.Open();
    TStringList names;
    for (; !meta.Eof(); meta.Next()) names.Add(meta.FieldByName("TABLE_NAME").AsString());
    return names;
}

std::unique_ptr<TUniQuery> TUniDBDictionary::CreateQuery() const {
    return std::make_unique<TUniQuery>(GetConnection());
}

std::unique_ptr<TUniQuery> TUniDBDictionary::OpenQuery(const std::string& sql, const TBinds& binds) const {
    auto query = CreateQuery();
    query->SetSQL(sql);
    for (const auto& [name, value] : binds) {
        // The SQL has to be set before this, because the parameters come from its text. Values
        // travel as text parameters and not as part of the statement, so a quote inside one needs
        // no escaping.
        TUniParam& param = query->ParamByName(name);
        param.DataType = ftString;
        param.SetValue(TValue::Text(value));
    }
    query->Open();
    return query;
}

TStringList TUniDBDictionary::QueryColumn(const std::string& sql, const TBinds& binds) const {
    const auto query = OpenQuery(sql, binds);
    TStringList values;
    for (; !query->Eof(); query->Next()) values.Add(query->Fields(0).AsString());
    query->Close();
    return values;
}

}  // namespace qm
