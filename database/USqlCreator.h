#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/UDBHelper.h"
#include "database/UTableStruct.h"
#include "foundation/UDateTime.h"
#include "foundation/UStringList.h"

namespace qm {

class TSqlCreator;

// A statement or row template split once into fixed text and slots: each
// slot is a written field's placeholder (":p_x_0") or its whole parameter
// expression (to_date(:p_x_0,'YYYY-MM-DD')). Filling a slot never rescans the
// text, so a value that looks like another placeholder stays as it is.
class TLiteralRow {
public:
    const std::string& Template() const { return template_; }
    // The template with the filled slots replaced by their literals.
    std::string Text() const;
    // Every slot back to its placeholder text.
    void Reset();
    // Fills the slots of a column with a literal; whole when the literal
    // takes the place of the whole parameter expression.
    void Fill(std::size_t column, std::string literal, bool whole);

private:
    friend class TSqlCreator;
    struct TSlot {
        std::size_t Column;
        bool Whole;  // the whole parameter expression, not only the placeholder
    };
    struct TFill {
        bool Set = false;
        bool ReplaceWhole = false;  // the literal takes the place of the whole expression
        std::string Literal;
    };
    std::string template_;
    std::vector<std::string> segments_;  // one more than the slots
    std::vector<TSlot> slots_;
    std::vector<std::string> placeholders_;  // per column, ":" + parameter name
    std::vector<std::vector<std::string>>
        expressionParts_;       // per column, the expression around its placeholder
    std::vector<TFill> fills_;  // per column
};

// Builds the statements that write rows of a table model through the dialect
// of its kind: the parameterised insert, update and upsert, delete and
// truncate, and the same with literals for SQL files and rows re-run one by
// one. Set the model, then the field types and sample rows when known, then
// Prepare (GetSql and GetTemplateInsertSql prepare themselves).
class TSqlCreator {
public:
    TSqlCreator();
    virtual ~TSqlCreator();
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    bool HasBlob = false;    // some written field is a binary LOB
    TStringList ParamNames;  // per written field
    TStringList DateFields;
    TStringList NumericFields;
    TStringList LobFields;
    TStringList ParamExpressions;  // per written field
    TStringList NumericTypeFields;
    TStringList DateTypeFields;

    // Keeps the model (not owned) and makes the dialect of its kind.
    void SetTableStruct(TTableStruct* model);
    TTableStruct* GetTableStruct() const { return model_; }
    const TDBHelper& GetDBHelper() const;
    // Fields of a numeric type become NumericTypeFields, of a date type DateTypeFields.
    void SetFieldTypes(const std::unordered_map<std::string, TFieldType>& types);
    // Date formats and numeric fields from a source's first rows.
    void ReadSourceSample(const TSampleRows& rows);
    void Prepare();

    // By the write mode: update, upsert, else insert.
    std::string GetSql();
    std::string GetInsertSql() const;
    // Prepares; for SQL Server each value is ":" + the field name.
    std::string GetTemplateInsertSql();
    // Raises when the update key is not a written field.
    std::string GetUpdateSql() const;
    std::string GetUpsertSql() const;
    std::string GetDeleteSql() const;
    std::string GetTruncateSql() const;
    std::string GetQualifiedTableName() const;
    std::string QuoteFieldName(const std::string& name) const;

    const std::string& GetDBType() const { return Model().DBType(); }
    const std::string& GetSchema() const { return Model().Schema; }
    const std::string& GetTableName() const { return Model().TableName; }
    const TStringList& GetFieldNames() const { return Model().FieldNames; }
    const TStringList& GetFieldDBTypes() const { return Model().FieldDBTypes; }
    const std::unordered_map<std::string, TFieldType>& GetFieldTypes() const { return Model().FieldTypes; }
    const TStringList& GetDateFormats() const { return Model().DateFormats; }
    const TStringList& GetNullIfValues() const { return Model().NullIfValues; }
    const std::string& GetWriteMode() const { return Model().WriteMode; }
    const std::string& GetUpdateKey() const { return Model().UpdateKey; }
    TDateFormatParser& GetDateFormatParser() const { return Model().DateFormatParser(); }
    std::string GetFieldDBType(std::size_t i) const;
    // ftUnknown when the model has no type for the field.
    TFieldType GetFieldType(std::size_t i) const;
    const std::string& GetParamName(std::size_t i) const;

    bool IsDateField(const std::string& name) const { return DateFields.Contains(name); }
    bool IsNumericField(const std::string& name) const { return NumericFields.Contains(name); }
    bool IsLobField(const std::string& name) const { return LobFields.Contains(name); }
    bool HasLobFields() const { return !LobFields.Empty(); }
    bool HasFieldDBType(const std::string& dbType) const;
    bool IsNullIfValue(const std::string& field, const std::string& value) const;
    void ClearDateFormats();

    // Splits a statement or row template built from this prepared creator;
    // a TColumnConverter gives the literals that fill it.
    TLiteralRow SplitRow(const std::string& rowTemplate) const;

    // "'&" back to "&".
    static std::string UndoAmpersandEscape(const std::string& text);

private:
    // The model; raises when none is set.
    TTableStruct& Model() const;
    void BuildParamNames();
    void ClassifyFields();
    void BuildParamExpressions();
    std::string PlainMarker(std::size_t i) const;
    std::string DateParamExpression(std::size_t i) const;
    std::string InsertSql(const TStringList& values) const;

    TTableStruct* model_ = nullptr;
    std::unique_ptr<TDBHelper> dbHelper_;
};

}  // namespace qm
