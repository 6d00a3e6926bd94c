/*
 * Ties a text source's file choice and parse settings to the reader that uses them. Saving and
 * loading pass through the inherited options and then the parts, with the file choice skipped
 * inside a set. SetSourceFile keeps the copies of the file name in step, because the parse
 * settings and the file choice each hold their own. CreateDataReader has to run before
 * ConfigDataReader, which passes the parse settings to the reader made there.
 */
#include "formats/UTxtSourceOptions.h"

#include "formats/UTxtReader.h"
#include "foundation/UFileUtil.h"

namespace qm {

TTxtSourceOptions::TTxtSourceOptions()
    : FileChoice(std::make_unique<TTxtFileChoiceOptions>()),
      ParseOptions(std::make_unique<TTxtParseOptions>()) {}

TTxtSourceOptions::~TTxtSourceOptions() = default;

void TTxtSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::SaveToFile(fileName, section);
    if (IsSingleFile()) FileChoice->SaveToFile(fileName, section);
    ParseOptions->SaveToFile(fileName, section);
}

void TTxtSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::LoadFromFile(fileName, section);
    if (IsSingleFile()) FileChoice->LoadFromFile(fileName, section);
    ParseOptions->LoadFromFile(fileName, section);
    // Must follow the loading of the file choice, where a single file's name comes from.
    ItemName = UFileUtil::ExtractFileNameWithoutExt(GetSourceFile());
    ItemTitle = ItemName;
}

bool TTxtSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TTxtSourceOptions>(other);
    return FileChoice->SameAs(*o.FileChoice) && ParseOptions->SameAs(*o.ParseOptions) &&
           TFileSourceOptions::SameAs(other);
}

void TTxtSourceOptions::CreateDataReader() {
    CreatedReader = std::make_unique<TTxtReader>();
}

TTxtReader* TTxtSourceOptions::GetTxtReader() {
    // The cast is unchecked and relies on CreatedReader holding the TTxtReader that
    // CreateDataReader stored.
    return static_cast<TTxtReader*>(CreatedReader.get());
}

void TTxtSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    ParseOptions->ApplyToReader(*GetTxtReader());
}

std::string TTxtSourceOptions::RefreshKey() {
    const std::string stamp = UFileUtil::SettledFileStamp(ParseOptions->FileName);
    // No stamp gives an empty key. Otherwise line breaks separate the parts, and the two flags
    // share one, such as "10" for the column without the shortened name.
    if (stamp.empty()) return {};
    return stamp + '\n' + GetSourceFile() + '\n' + (AddFileNameColumn ? '1' : '0') +
           (FileNameWithoutExt ? '1' : '0') + '\n' + ParseOptions->SettingsKey();
}

std::string TTxtSourceOptions::GetSourceDescription() {
    if (!IsSingleFile()) return SourceFile;
    return SourceUrl.empty() ? FileChoice->FileName : SourceUrl;
}

std::string TTxtSourceOptions::GetSourceFile() {
    return IsSingleFile() ? FileChoice->FileName : SourceFile;
}

void TTxtSourceOptions::SetSourceFile(const std::string& fileName) {
    TFileSourceOptions::SetSourceFile(fileName);
    ParseOptions->FileName = fileName;
    if (IsSingleFile()) FileChoice->FileName = fileName;
}

}  // namespace qm
