/*
 * Settles which columns of a source are read and in what order, and hands out a reader for them.
 * Refresh reads the names and samples, PrepareConvert fits the selection to them, and DataReader
 * then returns the source's reader or a column window over it. The selection is held twice, as
 * indexes in Columns and as names in SelectedColumnNames: with a header and selected names the
 * indexes are worked out again from the names, without a header the positions count.
 */
#include "session/USourceOptions.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

std::string SampleText(std::string text) {
    if (text.size() <= TSourceOptions::MaxSampleText) return text;
    // The cut falls at or below the limit, so that a multi-byte character is not split; the
    // ellipsis comes on top of it.
    text.resize(UUtf8::CompletePrefix(std::string_view(text).substr(0, TSourceOptions::MaxSampleText)));
    text += "\u2026";
    // Shrinking the length keeps the buffer, so without this a huge cell's memory could stay held
    // by its short sample.
    text.shrink_to_fit();
    return text;
}

}  // namespace

TSourceOptions::TSourceOptions() {
    CreateTableStruct();
}

TSourceOptions::~TSourceOptions() = default;

TDataReader& TSourceOptions::Reader() {
    if (!CreatedReader) CreateDataReader();
    return *CreatedReader;
}

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    std::string columns, names;
    for (std::size_t i = 0; i < Columns.Count(); ++i) {
        if (i > 0) {
            columns += '|';
            names += '|';
        }
        // The file counts columns from 1: "0" and "2" in Columns are saved as "1|3". Both lists
        // are walked with one index, so they must match entry for entry.
        columns += std::to_string(UMathUtil::StrToInt64(Columns[i]) + 1);
        names += SelectedColumnNames[i];
    }
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Columns", columns);
    ini.WriteString(section, "SelectedColumnNames", names);
    ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    MapColumns = ini.ReadBool(section, "MapColumns", false);
    const std::string columns = ini.ReadString(section, "Columns", "");
    if (!columns.empty()) {
        UStringUtil::SplitString(columns, '|', Columns);
        // Only freshly read entries are shifted; done outside this branch, it would take 1 from
        // indexes that are already 0-based.
        ColumnsToZeroBased();
    }
    const std::string names = ini.ReadString(section, "SelectedColumnNames", "");
    if (!names.empty()) {
        UStringUtil::SplitString(names, '|', SelectedColumnNames);
        // From here on HasMappedColumns is true, so a source with a header that lacks one of these
        // names makes PrepareConvert raise.
        namesLoaded_ = true;
    }
}

bool TSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TSourceOptions>(other);
    return Columns.Text() == o.Columns.Text() && SelectedColumnNames.Text() == o.SelectedColumnNames.Text() &&
           MapColumns == o.MapColumns;
}

void TSourceOptions::Refresh() {
    const std::string key = RefreshKey();
    if (!key.empty() && key == refreshedKey_) {
        // Same settings, same file: the names and samples held still hold.
        TableStruct->Clear();
        ReconfigDataReader();
        return;
    }
    // This also forgets the old key, so a reading that fails below is not taken for a valid one by
    // the next Refresh.
    ClearSamples();
    ReconfigDataReader();
    TDataReader& reader = Reader();
    reader.OpenFirst(static_cast<std::int64_t>(MaxSampleRows));
    try {
        const int fields = reader.GetFieldCount();
        for (int i = 0; i < fields; ++i) OriginColumnNames.Add(reader.GetFieldName(i));
        auto sample = [&] {
            std::vector<std::string>& row = SampleRows.emplace_back();
            row.reserve(static_cast<std::size_t>(fields));
            for (int i = 0; i < fields; ++i) {
                // A cell that does not read (a date before the year 1) leaves the sample empty
                // there: the run refuses its row and says why.
                try {
                    row.push_back(SampleText(reader.GetFieldText(i)));
                } catch (const Exception&) {
                    row.emplace_back();
                }
            }
        };
        // Rows while there are any: a total would make a text reader count a whole file.
        while (SampleRows.size() < MaxSampleRows && reader.HasNext()) {
            sample();
            reader.Next();
        }
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
    // Stored only after a complete reading; an empty key never matches, so the source is then read
    // each time.
    refreshedKey_ = key;
}

std::string TSourceOptions::Describe() {
    return TDataConvertModel::Describe() + "\r\nSource:" + GetSourceDescription();
}

void TSourceOptions::CreateTableStruct() {
    TableStruct = std::make_unique<TTableStruct>();
}

TDataReader* TSourceOptions::DataReader() {
    if (AllColumnsInOriginOrder()) return &Reader();
    // Without a header the names are the first row's values: the columns go by position.
    if (!HasColumnNames()) return ColumnAdapter.Adapt(&Reader(), ColumnsInRange());
    // The indexes are looked up by name again, since the same column may stand elsewhere in this
    // source.
    SelectedColumnsFromNames();
    return ColumnAdapter.Adapt(&Reader(), Columns);
}

// For a source of three columns, "0" and "4" become "0" and "-1". The entry is kept rather than
// dropped, so the columns after it keep their output positions.
TStringList TSourceOptions::ColumnsInRange() const {
    TStringList columns;
    for (const std::string& column : Columns)
        columns.Add(UMathUtil::StrToInt64(column) < static_cast<std::int64_t>(OriginColumnNames.Count()) ? column
                                                                                                          : "-1");
    return columns;
}

void TSourceOptions::ReconfigDataReader() {
    // Creates the reader when it is missing, so that ConfigDataReader finds one to configure.
    Reader();
    ConfigDataReader();
}

void TSourceOptions::ApplySelectedColumns() {
    TableStruct->SetFieldNames(SelectedColumnNames);
}

TStringList TSourceOptions::GetSelectedColumnNames() {
    TStringList names;
    for (const std::string& column : Columns)
        names.Add(OriginColumnNames[static_cast<std::size_t>(UMathUtil::StrToInt64(column))]);
    return names;
}

// One index past the end drops the whole selection: with three columns last is 2, so a "3" clears
// the list, and PrepareConvert then selects every column.
void TSourceOptions::ValidateColumns() {
    const auto last = static_cast<std::int64_t>(OriginColumnNames.Count()) - 1;
    for (const std::string& column : Columns) {
        if (UMathUtil::StrToInt64(column) > last) {
            Columns.Clear();
            return;
        }
    }
}

std::ptrdiff_t TSourceOptions::IndexOfColumn(const std::string& name) {
    return OriginColumnNames.IndexOf(name);
}

void TSourceOptions::PrepareTableStruct() {
    ApplySelectedColumns();
}

void TSourceOptions::PrepareConvert() {
    BeforePrepare();
    // The names must be current before the selection is checked against them, and the selection
    // must be settled before it is compared and applied below.
    Refresh();
    // A mapped column is found by its name; a source without it fails rather
    // than giving empty values. The automatic selection keeps what fits.
    if (HasColumnNames() && HasMappedColumns() && !SelectedColumnNames.Empty())
        RequireMappedColumns();
    else
        ValidateColumns();
    if (Columns.Empty()) SelectAllColumns();
    CompareWithFirstColumns();
    ApplySelectedColumns();
    ConfigDataReader();
}

void TSourceOptions::SelectAllColumns() {
    Columns.Clear();
    for (std::size_t i = 0; i < OriginColumnNames.Count(); ++i) Columns.Add(std::to_string(i));
    SelectedColumnNames.Assign(OriginColumnNames);
}

void TSourceOptions::SelectedColumnsFromNames() {
    if (SelectedColumnNames.Empty()) return;
    Columns.Clear();
    // A missing name still adds its "-1", which keeps Columns in step with SelectedColumnNames.
    for (const std::string& name : SelectedColumnNames) Columns.Add(std::to_string(IndexOfColumn(name)));
}

void TSourceOptions::RequireMappedColumns() {
    SelectedColumnsFromNames();
    for (std::size_t i = 0; i < Columns.Count(); ++i)
        if (Columns[i] == "-1")
            throw Exception("Column \"" + SelectedColumnNames[i] + "\" not found in " + GetSourceDescription());
}

// The first N-to-1 item only sets the standard and gets no warnings; later ones are held against
// it until ForgetFirstColumns. Extra columns are measured against the first item's full list,
// missing ones against the selection, so an absent column that was not selected goes unmentioned.
void TSourceOptions::CompareWithFirstColumns() {
    ColumnWarnings.clear();
    if (SetType != "SetTypeNTo1") return;
    if (!hasFirstColumns_) {
        firstColumns_.Assign(OriginColumnNames);
        hasFirstColumns_ = true;
        return;
    }
    std::string extra, missing;
    const auto add = [](std::string& list, const std::string& column) {
        list += (list.empty() ? "" : ", ") + column;
    };
    if (HasColumnNames()) {
        for (const std::string& name : OriginColumnNames)
            if (firstColumns_.IndexOf(name) < 0) add(extra, "\"" + name + "\"");
        for (const std::string& name : SelectedColumnNames)
            if (IndexOfColumn(name) < 0) add(missing, "\"" + name + "\"");
    } else {
        // Positions are told from 1: with three first columns and five here, i runs over 3 and 4
        // and gives "column 4, column 5".
        for (std::size_t i = firstColumns_.Count(); i < OriginColumnNames.Count(); ++i)
            add(extra, "column " + std::to_string(i + 1));
        for (const std::string& column : Columns) {
            const std::int64_t index = UMathUtil::StrToInt64(column);
            if (index >= static_cast<std::int64_t>(OriginColumnNames.Count()))
                add(missing, "column " + std::to_string(index + 1));
        }
    }
    const std::string source = GetSourceDescription();
    if (!extra.empty())
        ColumnWarnings.push_back(source + " has columns that the first file has not; they are not loaded: " + extra);
    if (!missing.empty())
        ColumnWarnings.push_back(source + " lacks columns of the first file; they load empty: " + missing);
}

bool TSourceOptions::AllColumnsInOriginOrder() {
    // The names are compared as one text, order included, so the same columns in another order go
    // through the column window.
    if (HasColumnNames() && !SelectedColumnNames.Empty())
        return UStringUtil::Trim(SelectedColumnNames.Text()) == UStringUtil::Trim(OriginColumnNames.Text());
    return Columns.Count() == OriginColumnNames.Count();
}

std::ptrdiff_t TSourceOptions::IndexOfSelectedColumn(std::ptrdiff_t index) const {
    // The search compares texts, so it relies on entries having the plain decimal form that
    // std::to_string writes.
    const std::string text = std::to_string(index);
    const auto& items = Columns.Items();
    const auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : it - items.begin();
}

void TSourceOptions::ClearColumns() {
    Columns.Clear();
    SelectedColumnNames.Clear();
    // Without this the next automatic selection would still count as mapped by the user.
    namesLoaded_ = false;
}

void TSourceOptions::ClearColumnsUnlessMapped() {
    if (!MapColumns) ClearColumns();
}

void TSourceOptions::AddColumn(std::ptrdiff_t index, const std::string& name) {
    Columns.Add(std::to_string(index));
    SelectedColumnNames.Add(name);
}

TStringList TSourceOptions::GetSelectedFieldTypes() {
    return TableStruct->GetFieldTypeList();
}

void TSourceOptions::ClearSamples() {
    // The key goes with the names and samples; if it stayed, Refresh would take the emptied lists
    // for current ones.
    refreshedKey_.clear();
    OriginColumnNames.Clear();
    SampleRows.clear();
    TableStruct->Clear();
}

void TSourceOptions::FreeDataReader() {
    // The column window points at the reader.
    ColumnAdapter.Current.reset();
    CreatedReader.reset();
    // The next Refresh then reads the source again, even if its settings are unchanged.
    refreshedKey_.clear();
}

// Undoes the shift made by SaveToFile, "1" becoming "0"; it must run once per loaded list, as each
// further run would shift it again.
void TSourceOptions::ColumnsToZeroBased() {
    for (std::size_t i = 0; i < Columns.Count(); ++i)
        Columns.Put(i, std::to_string(UMathUtil::StrToInt64(Columns[i]) - 1));
}

}  // namespace qm
