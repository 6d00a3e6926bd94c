/*
 * Generates the SQL that writes a table model's rows, and splits such SQL into rows that literals
 * can fill. Prepare gives each field a parameter name, sorts fields into date, numeric and LOB
 * lists, then builds one parameter expression per field; the insert, update and upsert builders
 * read those results. SplitRow looks for the same expressions in a finished statement and hands
 * back a TLiteralRow, which is filled, turned into text and reset for each row. After a change to
 * the model's fields, Prepare must run again before statements are built.
 */
#include "database/USqlCreator.h"

#include <algorithm>
#include <numeric>

#include "database/UDBObjectFactory.h"
#include "database/UDataStructUtil.h"
#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UDBUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Characters that may continue a parameter name.
bool IsNameChar(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so a non-ASCII name counts as one
    // unbroken name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#' || c >= 0x80;
}

// A parameter name that SQL text can hold as it is: whatever a column name
// brings besides name characters becomes "_".
std::string SafeParamName(const std::string& columnName) {
    std::string name = UDBUtil::MakeParamName(columnName);
    for (char& c : name)
        if (!IsNameChar(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string Join(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += between;
        out += parts[i];
    }
    return out;
}

// The text around every whole occurrence of a placeholder.
std::vector<std::string> SplitAtPlaceholder(const std::string& text, const std::string& placeholder) {
    // Splitting "to_date(:p_x,'YYYY')" at ":p_x" gives "to_date(" and ",'YYYY')". There is one
    // part more than there are matches, so text without the placeholder comes back as a single
    // part.
    std::vector<std::string> parts;
    std::size_t start = 0, pos = 0;
    while ((pos = text.find(placeholder, pos)) != std::string::npos) {
        const std::size_t end = pos + placeholder.size();
        if (end < text.size() && IsNameChar(static_cast<unsigned char>(text[end]))) {
            // This is the start of a longer name, such as ":p_x" inside ":p_x2"; only the search
            // moves on, so the skipped text stays in the current part.
            pos = end;
            continue;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos = end;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

// Needs a row made by SplitRow, which supplies the first segment even when there are no slots. An
// unfilled slot gives its original text back. A literal for a whole slot goes inside the
// expression, as in to_date('2024','YYYY'), unless ReplaceWhole is set, and then it stands alone.
std::string TLiteralRow::Text() const {
    std::string out = segments_[0];
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        const TSlot& slot = slots_[k];
        const TFill& fill = fills_[slot.Column];
        const std::vector<std::string>& parts = expressionParts_[slot.Column];
        if (!fill.Set)
            out += slot.Whole ? Join(parts, placeholders_[slot.Column]) : placeholders_[slot.Column];
        else if (slot.Whole && !fill.ReplaceWhole)
            out += Join(parts, fill.Literal);
        else
            out += fill.Literal;
        out += segments_[k + 1];
    }
    return out;
}

void TLiteralRow::Reset() {
    std::fill(fills_.begin(), fills_.end(), TFill());
}

void TLiteralRow::Fill(std::size_t column, std::string literal, bool whole) {
    if (column >= fills_.size()) throw Exception("List index out of bounds (" + std::to_string(column) + ")");
    fills_[column] = {true, whole, std::move(literal)};
}

TSqlCreator::TSqlCreator() = default;

TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* model) {
    // The pointer is kept, so the model must outlive its use here. A null model also drops the
    // dialect, after which Model raises.
    model_ = model;
    dbHelper_ = model ? TDBObjectFactory::CreateDBHelper(model->DBType()) : nullptr;
}

TTableStruct& TSqlCreator::Model() const {
    if (!model_ || !dbHelper_) throw Exception("TSqlCreator: no table structure is set");
    return *model_;
}

const TDBHelper& TSqlCreator::GetDBHelper() const {
    Model();
    return *dbHelper_;
}

void TSqlCreator::SetFieldTypes(const std::unordered_map<std::string, TFieldType>& types) {
    NumericTypeFields.Clear();
    DateTypeFields.Clear();
    for (const auto& [name, type] : types) {
        if (name.empty()) continue;
        if (UDBUtil::IsNumericFieldType(type)) NumericTypeFields.Add(name);
        if (UDBUtil::IsDateTimeFieldType(type)) DateTypeFields.Add(name);
    }
}

void TSqlCreator::ReadSourceSample(const TSampleRows& rows) {
    Model().ReadSourceSampleForToFile(rows);
    DateFields.Clear();
    for (std::size_t i = 0; i < model_->DateFormats.Count(); ++i)
        DateFields.Add(model_->DateFormats.Names(i));
}

void TSqlCreator::Prepare() {
    // The private builders use model_ and dbHelper_ unchecked, so this call to Model guards them.
    // The order below matters too: expressions are made from the parameter names and depend on
    // which fields count as LOBs or dates.
    Model().DateFormatParser().ClearLocaleMarks();
    BuildParamNames();
    ClassifyFields();
    BuildParamExpressions();
}

void TSqlCreator::BuildParamNames() {
    ParamNames.Clear();
    for (const std::string& field : model_->FieldNames) {
        // Different column names can end as the same parameter name once odd characters become
        // "_", so the loop renames until the name is unused.
        std::string name = SafeParamName(field);
        while (ParamNames.Contains(name)) name = UDataStructUtil::MakeUniqueName(name, 30, 4);
        ParamNames.Add(name);
    }
}

void TSqlCreator::ClassifyFields() {
    DateFields.Clear();
    NumericFields.Clear();
    LobFields.Clear();
    HasBlob = false;
    // Without types in the model, dates come from its formats and the source's date types, numeric
    // fields prefer the source's types over the model's own list, and the LOB list stays empty.
    if (model_->FieldTypes.empty()) {
        for (std::size_t i = 0; i < model_->DateFormats.Count(); ++i)
            DateFields.Add(model_->DateFormats.Names(i));
        // A column the source types as a date is one, whatever its first rows hold: its values are
        // written in the database's own form (SQLite keeps any other text as it stands).
        for (const std::string& field : DateTypeFields)
            if (!DateFields.Contains(field)) DateFields.Add(field);
        NumericFields.Assign(NumericTypeFields.Empty() ? model_->NumericFields : NumericTypeFields);
        return;
    }
    for (std::size_t i = 0; i < model_->FieldNames.Count(); ++i) {
        const std::string& field = model_->FieldNames[i];
        const TFieldType type = GetFieldType(i);
        if (UDBUtil::IsDateTimeFieldType(type)) DateFields.Add(field);
        if (UDBUtil::IsNumericFieldType(type)) NumericFields.Add(field);
        if (UDBUtil::IsLobFieldType(type)) LobFields.Add(field);
        if (UDBUtil::IsBlobFieldType(type)) HasBlob = true;
    }
}

std::string TSqlCreator::PlainMarker(std::size_t i) const {
    const std::string dbType = GetFieldDBType(i);
    return dbType.empty() ? ":" + ParamNames[i] : dbHelper_->GetParamMarker(ParamNames[i], dbType);
}

std::string TSqlCreator::DateParamExpression(std::size_t i) const {
    const std::string& field = model_->FieldNames[i];
    // With no types in the model, a date field is treated as a date with time.
    const TFieldType type = model_->FieldTypes.empty() ? ftDateTime : GetFieldType(i);
    // The format reaches the statement between quotes: escaped first, so
    // that a format from a session file cannot end the quoted text.
    const std::string format = dbHelper_->EscapeString(model_->DateFormats.Values(field));
    const std::string f = model_->DateFormatParser().GetDateParamFormat(format, type);
    const std::string trimmed = UStringUtil::Trim(f);
    // There is no usable mask, so the value is bound without a conversion function.
    if (trimmed.empty() || UUtf8::AsciiLower(trimmed) == "auto detect") return PlainMarker(i);
    if (f.find("ParamName") == std::string::npos)
        return dbHelper_->GetStringToDateFunction(type) + "(:" + ParamNames[i] + ",'" + f + "')";
    // The format is itself an expression here, with ParamName marking the parameter's place:
    // "f(ParamName)" becomes "f(:p_x)".
    return StrUtilsEx::FastStringReplace(f, "ParamName", ":" + ParamNames[i], 0);
}

// Adds one expression per field in FieldNames order, because the update builder and SplitRow match
// them by index. LOB is tested before date, and a date field falls back to the plain marker when
// the dialect has no conversion function.
void TSqlCreator::BuildParamExpressions() {
    ParamExpressions.Clear();
    for (std::size_t i = 0; i < model_->FieldNames.Count(); ++i) {
        const std::string& field = model_->FieldNames[i];
        const std::string dbType = GetFieldDBType(i);
        if (IsLobField(field))
            ParamExpressions.Add(dbType.empty() ? ":" + ParamNames[i]
                                                : dbHelper_->GetLobParamMarker(ParamNames[i], dbType));
        else if (IsDateField(field) && dbHelper_->HasStringToDateFunction())
            ParamExpressions.Add(DateParamExpression(i));
        else
            ParamExpressions.Add(PlainMarker(i));
    }
}

std::string TSqlCreator::GetSql() {
    Prepare();
    // ASCII case is ignored, and an empty or unknown mode falls through to insert.
    const std::string mode = UUtf8::AsciiLower(model_->WriteMode);
    if (mode == "update") return GetUpdateSql();
    if (mode == "upsert") return GetUpsertSql();
    return GetInsertSql();
}

std::string TSqlCreator::InsertSql(const TStringList& values) const {
    std::string list;
    for (const std::string& v : values) list += (list.empty() ? "" : ",") + v;
    return "insert into " + GetQualifiedTableName() + " (" + dbHelper_->QuoteNames(model_->FieldNames) +
           ") " + "\r\n" + "  values (" + list + ") ";
}

std::string TSqlCreator::GetInsertSql() const {
    Model();
    return InsertSql(ParamExpressions);
}

std::string TSqlCreator::GetTemplateInsertSql() {
    Prepare();
    if (model_->DBType() != "MsSql") return InsertSql(ParamExpressions);
    TStringList values;
    for (const std::string& field : model_->FieldNames) values.Add(":" + field);
    return InsertSql(values);
}

std::string TSqlCreator::GetUpdateSql() const {
    Model();
    // ASCII case is ignored when looking for the key. With key "ID" and fields id and name, name
    // goes to the set list and id to the where clause, so the key itself is not assigned.
    const std::string key = UUtf8::AsciiUpper(model_->UpdateKey);
    std::string set, where;
    for (std::size_t i = 0; i < model_->FieldNames.Count(); ++i) {
        const std::string& field = model_->FieldNames[i];
        const std::string assignment = QuoteFieldName(field) + "=" + ParamExpressions[i];
        if (!key.empty() && UUtf8::AsciiUpper(field) == key)
            where = "where " + assignment + " ";
        else
            set += assignment + ",";
    }
    // An empty key, or one missing from the fields, leaves no where clause; raising here prevents
    // an update without a condition.
    if (where.empty()) TDBHelper::KeyNotAmongFields(model_->UpdateKey);
    if (!set.empty()) set.pop_back();
    return "update " + GetQualifiedTableName() + " set " + set + "\r\n" + where;
}

std::string TSqlCreator::GetUpsertSql() const {
    const TTableStruct& model = Model();
    return dbHelper_->GetUpsertSql(model.Schema, model.TableName, model.UpdateKey, model.FieldNames,
                                   ParamExpressions);
}

std::string TSqlCreator::GetDeleteSql() const {
    return "delete from " + GetQualifiedTableName();
}

std::string TSqlCreator::GetTruncateSql() const {
    return dbHelper_->GetTruncateSql(GetQualifiedTableName());
}

std::string TSqlCreator::GetQualifiedTableName() const {
    const TTableStruct& model = Model();
    return dbHelper_->QualifyName(model.Schema, model.TableName);
}

std::string TSqlCreator::QuoteFieldName(const std::string& name) const {
    return GetDBHelper().QuoteName(name);
}

std::string TSqlCreator::GetFieldDBType(std::size_t i) const {
    return GetFieldDBTypes().Values(GetFieldNames()[i]);
}

TFieldType TSqlCreator::GetFieldType(std::size_t i) const {
    const auto& types = GetFieldTypes();
    const auto it = types.find(GetFieldNames()[i]);
    return it == types.end() ? ftUnknown : it->second;
}

const std::string& TSqlCreator::GetParamName(std::size_t i) const {
    return ParamNames[i];
}

bool TSqlCreator::HasFieldDBType(const std::string& dbType) const {
    for (std::size_t i = 0; i < GetFieldNames().Count(); ++i)
        if (GetFieldDBType(i) == dbType) return true;
    return false;
}

bool TSqlCreator::IsNullIfValue(const std::string& field, const std::string& value) const {
    const std::string nullIf = GetNullIfValues().Values(field);
    // With no text configured nothing matches, so an empty value is not taken for null; a
    // configured "null" also matches "NULL".
    return !nullIf.empty() && UUtf8::SameTextAscii(nullIf, value);
}

void TSqlCreator::ClearDateFormats() {
    Model().DateFormats.Clear();
}

std::string TSqlCreator::UndoAmpersandEscape(const std::string& text) {
    return StrUtilsEx::FastStringReplace(text, "'&", "&", StrUtilsEx::rfReplaceAll);
}

TLiteralRow TSqlCreator::SplitRow(const std::string& rowTemplate) const {
    Model();
    // Only the counts are compared, so renamed fields still need a new Prepare.
    const std::size_t columns = ParamNames.Count();
    if (columns != model_->FieldNames.Count() || ParamExpressions.Count() != columns)
        throw Exception("TSqlCreator: Prepare must come before literal rows");
    TLiteralRow row;
    row.template_ = rowTemplate;
    row.fills_.resize(columns);
    std::vector<std::size_t> wholeOrder, bareOrder(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        row.placeholders_.push_back(":" + ParamNames[c]);
        row.expressionParts_.push_back(SplitAtPlaceholder(ParamExpressions[c], row.placeholders_[c]));
        // An expression equal to its bare placeholder is left to the bare search below.
        if (ParamExpressions[c] != row.placeholders_[c]) wholeOrder.push_back(c);
    }
    // Longest first, so that a name never matches the start of a longer one.
    std::iota(bareOrder.begin(), bareOrder.end(), 0);
    const auto longer = [](const std::string& a, const std::string& b) { return a.size() > b.size(); };
    std::stable_sort(wholeOrder.begin(), wholeOrder.end(), [&](std::size_t a, std::size_t b) {
        return longer(ParamExpressions[a], ParamExpressions[b]);
    });
    std::stable_sort(bareOrder.begin(), bareOrder.end(), [&](std::size_t a, std::size_t b) {
        return longer(row.placeholders_[a], row.placeholders_[b]);
    });

    const std::string& t = rowTemplate;
    std::size_t pos = 0, segment = 0;
    // Called with pos at the start of a match: stores the fixed text since the last slot, then
    // moves both positions past the match. For "values (:p_a,:p_b) " the segments end up as
    // "values (", "," and ") ".
    const auto slot = [&](std::size_t column, bool whole, std::size_t length) {
        row.segments_.push_back(t.substr(segment, pos - segment));
        row.slots_.push_back({column, whole});
        pos += length;
        segment = pos;
    };
    const auto matches = [&](const std::string& text) { return t.compare(pos, text.size(), text) == 0; };
    while (pos < t.size()) {
        bool hit = false;
        // Whole expressions are tried before placeholders and before quote skipping, so
        // to_date(:p_x,'YYYY') becomes one slot and neither its inner placeholder nor its quoted
        // mask is seen separately.
        for (std::size_t c : wholeOrder)
            if (matches(ParamExpressions[c])) {
                slot(c, true, ParamExpressions[c].size());
                hit = true;
                break;
            }
        if (!hit && t[pos] == ':')
            for (std::size_t c : bareOrder) {
                const std::string& p = row.placeholders_[c];
                const std::size_t end = pos + p.size();
                if (matches(p) && (end == t.size() || !IsNameChar(static_cast<unsigned char>(t[end])))) {
                    slot(c, false, p.size());
                    hit = true;
                    break;
                }
            }
        if (hit) continue;
        // Nothing matched here, so one character is passed over and stays in the current segment;
        // only an opening quote or bracket needs more work.
        const char open = t[pos++];
        if (open != '\'' && open != '"' && open != '`' && open != '[') continue;
        // Quoted names and texts hold no slots.
        const char close = open == '[' ? ']' : open;
        while (pos < t.size()) {
            if (t[pos++] != close) continue;
            // A doubled closing mark is an escaped one and the quoted text goes on, as in 'it''s';
            // unclosed text runs to the end of the template.
            if (pos < t.size() && t[pos] == close)
                ++pos;
            else
                break;
        }
    }
    // The tail is stored even when empty, which keeps the segments one more than the slots, as
    // Text expects.
    row.segments_.push_back(t.substr(segment));
    return row;
}

}  // namespace qm
