/*
 * Keeps the layout and array name of a JSON export, stores them in an ini section and passes them
 * to the writer. CreateWriter has to run before ConfigureWriter, which sets up the writer it made.
 */
#include "formats/UJsonExportOptions.h"

namespace qm {

void TJsonExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "JsonFormat", JsonFormat);
    ini.WriteString(section, "ArrayName", ArrayName);
}

void TJsonExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    // The default equals the field's initial value, so a section without this key loads like fresh
    // options.
    JsonFormat = ini.ReadString(section, "JsonFormat", "Array With Name");
    ArrayName = ini.ReadString(section, "ArrayName", "");
}

bool TJsonExportOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TJsonExportOptions>(other);
    return JsonFormat == o.JsonFormat && ArrayName == o.ArrayName;
}

void TJsonExportOptions::CopyFrom(const TFileExportOptions& other) {
    // The source has to be JSON options as well, since both fields are read through this cast.
    const auto& o = *TRttiUtil::CastTo<const TFileExportOptions, const TJsonExportOptions>(&other);
    JsonFormat = o.JsonFormat;
    ArrayName = o.ArrayName;
}

void TJsonExportOptions::CreateWriter() {
    Writer = std::make_unique<TJsonWriter>();
}

void TJsonExportOptions::ConfigureWriter() {
    // JsonWriter casts without a check and relies on CreateWriter having put a TJsonWriter there.
    TJsonWriter& writer = *JsonWriter();
    writer.SetJsonFormat(JsonFormat);
    writer.SetArrayName(ArrayName);
    writer.SetExportOptions(TableStruct.get());
}

}  // namespace qm
