/*
 * Holds the element names and field node type for XML export, and keeps them in an ini section.
 * SetItemName derives the two names from a table name, and ConfigureWriter copies all three
 * settings to the writer. CreateWriter must come first, since ConfigureWriter dereferences the
 * writer it stores.
 */
#include "formats/UXmlExportOptions.h"

#include "foundation/UUtf8.h"

namespace qm {

namespace {

bool EndsWithText(const std::string& text, std::string_view end) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() &&
           UUtf8::SameTextAscii(std::string_view(text).substr(text.size() - end.size()), end);
}

}  // namespace

void TXmlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "RootName", RootName);
    ini.WriteString(section, "RecordName", RecordName);
    ini.WriteString(section, "FieldNodeType", NodeType);
}

void TXmlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    RootName = ini.ReadString(section, "RootName", "");
    RecordName = ini.ReadString(section, "RecordName", "");
    NodeType = ini.ReadString(section, "FieldNodeType", "");
}

bool TXmlExportOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TXmlExportOptions>(other);
    return RootName == o.RootName && RecordName == o.RecordName && NodeType == o.NodeType;
}

void TXmlExportOptions::CopyFrom(const TFileExportOptions& other) {
    const auto& o = *TRttiUtil::CastTo<const TFileExportOptions, const TXmlExportOptions>(&other);
    RootName = o.RootName;
    RecordName = o.RecordName;
    NodeType = o.NodeType;
}

void TXmlExportOptions::CreateWriter() {
    Writer = std::make_unique<TXmlWriter>();
}

void TXmlExportOptions::ConfigureWriter() {
    TXmlWriter& writer = *XmlWriter();
    writer.RootName = RootName;
    writer.RecordName = RecordName;
    writer.NodeType = NodeType;
    writer.SetExportOptions(TableStruct.get());
}

void TXmlExportOptions::SetItemName(const std::string& itemName) {
    const std::string& name = itemName;
    // Tested before the plain "s", which would also match and turn COMPANIES into COMPANIE.
    if (EndsWithText(name, "ies")) {
        RootName = name;
        RecordName = UUtf8::AsciiLower(name.substr(0, name.size() - 3)) + "y";
    } else if (EndsWithText(name, "s")) {
        RootName = name;
        RecordName = name.substr(0, name.size() - 1);
    } else {
        RootName = EndsWithText(name, "y") ? name.substr(0, name.size() - 1) + "ies" : name + "s";
        // The endings are added in lower case, so COUNTRY first gives COUNTRies; a name without
        // lower-case ASCII letters has its plural raised to COUNTRIES.
        if (name == UUtf8::AsciiUpper(name)) RootName = UUtf8::AsciiUpper(RootName);
        RecordName = name;
    }
}

}  // namespace qm
