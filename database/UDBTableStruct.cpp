/*
 * Fills a table model from a live database through the DB object it was given. FillStruct takes
 * the column database types from the dictionary, then runs a select without rows whose result
 * columns give the names and field types. FillStructFromSql does the second half alone for any
 * select and leaves FieldDBTypes untouched.
 */
#include "database/UDBTableStruct.h"

#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "services/dac/UUniQuery.h"

namespace qm {

void TDBTableStruct::SetDBObject(TDBObjectFactory* object) {
    dbObject_ = object;
    // A null object clears the link but keeps the kind set before.
    if (object) SetDBType(object->GetDBType());
}

TDBObjectFactory& TDBTableStruct::RequireDBObject() const {
    if (!dbObject_) throw Exception("TDBTableStruct: no database object is set");
    return *dbObject_;
}

void TDBTableStruct::FillStruct() {
    TDBObjectFactory& object = RequireDBObject();
    TLog::Global().Info("TDBTableStruct.FillStruct, DBType: " + DBType());
    TDBDictionary& dictionary = object.GetDictionary();
    FieldDBTypes.Assign(dictionary.GetDBFieldTypes(Schema, TableName));
    TLog::Global().Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + TableName);
    // The condition is never true, so the database describes the columns without sending rows.
    const std::string sql = dictionary.GetSelectAllSql(Schema, TableName) + " where 1=0";
    try {
        FillStructFromSql(sql);
    } catch (const std::exception& e) {
        // Types found in the dictionary prove that the table is known, so the error has another
        // cause and passes on unchanged.
        if (!FieldDBTypes.Empty()) throw;
        const std::string name = Schema.empty() ? TableName : Schema + "." + TableName;
        throw ETableNotFound("Table " + name + " not found: " + e.what());
    }
    TLog::Global().Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

void TDBTableStruct::FillStructFromSql(const std::string& sql) {
    TDBObjectFactory& object = RequireDBObject();
    // Cleared before the query opens, so after a failed open the lists are empty and hold nothing
    // of an earlier table.
    AllFieldNames.Clear();
    FieldNames.Clear();
    FieldTypes.clear();
    TUniQuery query(&object.GetConnection());
    query.QueryRecCount = false;
    query.UniDirectional = true;
    query.FetchRows = 1;
    query.SetSQL(sql);
    query.Open();
    for (std::size_t i = 0; i < query.FieldCount(); ++i) {
        const TField& field = query.Fields(i);
        AllFieldNames.Add(field.Name);
        FieldNames.Add(field.Name);
        // The type is stored by name: if two result columns share a name, the later one's type
        // stands.
        FieldTypes[field.Name] = field.DataType;
    }
}

}  // namespace qm
