/*
 * Keeps the settings of a JSON source, stores them in a session file section and hands them to a
 * TJsonReader. Loading and saving run the inherited part first, then the four JSON keys.
 * CreateDataReader makes the reader and ConfigDataReader fills it, settling the record path on the
 * way. A path other than "{}" or "[]" also sets ItemName through DeriveTableName.
 */
#include "formats/UJsonSourceOptions.h"

#include "foundation/URttiUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

bool IsRootPath(const std::string& path) {
    return path == "{}" || path == "[]";
}

}  // namespace

void TJsonSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DataItem", DataItem);
    ini.WriteInteger(section, "Sublevel", Sublevel);
    ini.WriteString(section, "RecordOn", RecordOn);
    ini.WriteString(section, "ArrayDataMode", ArrayDataMode);
}

void TJsonSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::LoadFromFile(fileName, section);
    const TMyIniFile ini = LoadIni(fileName);
    SetDataItem(ini.ReadString(section, "DataItem", ""));
    Sublevel = ini.ReadInteger(section, "Sublevel", 1);
    RecordOn = ini.ReadString(section, "RecordOn", "");
    ArrayDataMode = ini.ReadString(section, "ArrayDataMode", TJsonReader::UseFirstItem);
}

bool TJsonSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TJsonSourceOptions>(other);
    return DataItem == o.DataItem && Sublevel == o.Sublevel && RecordOn == o.RecordOn &&
           ArrayDataMode == o.ArrayDataMode && TFileSourceOptions::SameAs(other);
}

void TJsonSourceOptions::CreateDataReader() {
    CreatedReader = std::make_unique<TJsonReader>();
}

void TJsonSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    auto* reader = TRttiUtil::CastTo<TDataReader, TJsonReader>(&Reader());
    // The file name must be set before the path is tried, since TryDataItem and FirstRootItem look
    // into that file.
    reader->SetFileName(GetSourceFile());
    std::string dataItem = DataItem;
    if (SetType == "SetTypeNToN" && !reader->TryDataItem(dataItem)) dataItem = reader->FirstRootItem();
    // TryDataItem may have changed the reader's DataItem, so the settled path is assigned again.
    reader->DataItem = dataItem;
    reader->Sublevel = Sublevel;
    reader->RecordOn = RecordOn;
    reader->ArrayDataMode = ArrayDataMode;
    if (!IsRootPath(dataItem)) ItemName = DeriveTableName(dataItem);
}

void TJsonSourceOptions::SetDataItem(const std::string& path) {
    DataItem = path;
    if (!IsRootPath(path)) ItemName = DeriveTableName(path);
}

std::string TJsonSourceOptions::DeriveTableName(const std::string& path) {
    const std::size_t bar = path.rfind('|');
    std::string name = bar == std::string::npos ? path : path.substr(bar + 1);
    const std::size_t caret = name.find('^');
    // Without a caret the segment is kept as it is: "data|items" gives "items", while
    // "data|items^2" goes on to "item". The "ies" ending returns lower case, but a plain "s" is
    // cut with the case kept, so "Orders^0" gives "Order".
    if (caret == std::string::npos) return name;
    name.resize(caret);
    const std::string lower = UUtf8::AsciiLower(name);
    if (lower.ends_with("ies")) return lower.substr(0, lower.size() - 3) + "y";
    if (lower.ends_with("s")) name.pop_back();
    return name;
}

}  // namespace qm
