/*
 * Keeps the XML source's settings in a session section and passes them on to the reader. Loading
 * stores the path through SetDataItem, which also names the item. ConfigDataReader copies the
 * settings into the reader and names the item again from the path the reader ended up with, which
 * can differ from the saved one.
 */
#include "formats/UXmlSourceOptions.h"

#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

void TXmlSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DataItem", DataItem);
    ini.WriteInteger(section, "Sublevel", Sublevel);
    ini.WriteString(section, "RecordOn", RecordOn);
}

void TXmlSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::LoadFromFile(fileName, section);
    const TMyIniFile ini = LoadIni(fileName);
    SetDataItem(ini.ReadString(section, "DataItem", ""));
    // The older key counts only when "DataItem" is empty. Its plain name gets a leading "|", so
    // "book" becomes "|book", a path without a root part.
    if (DataItem.empty()) {
        const std::string recordTag = ini.ReadString(section, "RecordTag", "");
        if (!recordTag.empty()) SetDataItem("|" + recordTag);
    }
    Sublevel = ini.ReadInteger(section, "Sublevel", 1);
    RecordOn = ini.ReadString(section, "RecordOn", "");
}

bool TXmlSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TXmlSourceOptions>(other);
    return DataItem == o.DataItem && Sublevel == o.Sublevel && RecordOn == o.RecordOn &&
           TFileSourceOptions::SameAs(other);
}

void TXmlSourceOptions::CreateDataReader() {
    CreatedReader = std::make_unique<TXmlReader>();
}

void TXmlSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    auto* reader = TRttiUtil::CastTo<TDataReader, TXmlReader>(&Reader());
    reader->SetFileName(GetSourceFile());
    if (SetType != "SetTypeNToN") {
        reader->DataItem = DataItem;
    } else if (!reader->TryDataItem(DataItem)) {
        // The trial ran with the reader's previous Sublevel and RecordOn.
        reader->ReadRootName();
        // For a root "list" whose first child is "book", the path grows from "<list>" to
        // "<list>|<book>". It must be set before CollectRecordCandidates, which lists the children
        // of the element it names. A saved path that is already the bare root stays as it is.
        reader->DataItem = "<" + reader->RootName() + ">";
        if (reader->DataItem != DataItem) {
            reader->CollectRecordCandidates();
            if (!reader->ChildNames().Empty()) reader->DataItem += "|<" + reader->ChildNames()[0] + ">";
        }
    }
    reader->Sublevel = Sublevel;
    reader->RecordOn = RecordOn;
    if (!reader->DataItem.empty()) ItemName = DeriveTableName(reader->DataItem);
}

std::ptrdiff_t TXmlSourceOptions::IndexOfColumn(const std::string& name) {
    std::ptrdiff_t index = OriginColumnNames.IndexOf(name);
    if (index >= 0) return index;
    const std::size_t caret = name.find('^');
    if (caret == std::string::npos) return OriginColumnNames.IndexOf(name + "^1");
    // The name is cut at its first "^", so "city^1" finds "city".
    index = OriginColumnNames.IndexOf(name.substr(0, caret));
    return index >= 0 ? index : -1;
}

void TXmlSourceOptions::SetDataItem(const std::string& path) {
    DataItem = path;
    if (!path.empty()) ItemName = DeriveTableName(path);
}

std::string TXmlSourceOptions::DeriveTableName(const std::string& path) {
    std::string result = path;
    const std::size_t lastBar = path.rfind('|');
    if (lastBar != std::string::npos) {
        // The part before the records' own part: its last part contains them.
        const std::string_view before = std::string_view(path).substr(0, lastBar);
        // For "<root>|<books>|<book>" the text before the last bar is "<root>|<books>", and its
        // last part gives "books". "<root>|<book>" has no second bar, so the whole path goes on to
        // the bracket step, which takes "root".
        const std::size_t bar = before.rfind('|');
        if (bar != std::string_view::npos) result = before.substr(bar + 1);
    }
    if (result.find('<') != std::string::npos && result.find('>') != std::string::npos)
        result = UStringUtil::Between(result, "<", ">");
    return result;
}

}  // namespace qm
