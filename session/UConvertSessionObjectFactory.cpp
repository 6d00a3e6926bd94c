/*
 * Turns the name of a convert type into working objects: a session, its executor and log sink, and
 * the source, destination and map parts the session is built from. Registration comes first and
 * fills tables of part kind, type and class name. Loading a session then settles its convert type,
 * builds the session around it and reads the file last. The part makers look a class name up in
 * the tables and create it by name, while the set makers choose a fixed class by wizard shape and
 * fill it with such parts.
 */
#include "session/UConvertSessionObjectFactory.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UConvertTypes.h"
#include "session/U1ItemDestSetOptions.h"
#include "session/U1ItemSourceSetOptions.h"
#include "session/U1To1ItemMapOptions.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/ULogConvertOutputer.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNItemSourceSetOptions.h"
#include "session/UNTo1ItemMapOptions.h"
#include "session/UNToNItemMapOptions.h"

namespace qm {

TConvertSessionObjectFactory* GlobalSessionObjectFactory = nullptr;

namespace {

using UConvertTypes::StripSetSuffix;

// Keeps the dot and the letter case: "a.b.ldr" gives ".ldr", a name without a dot gives an empty
// text.
std::string FileExtension(const std::string& fileName) {
    return std::filesystem::path(fileName).extension().string();
}

// Delimited-text variants share the parts of "Txt".
std::string LookupType(const std::string& type) {
    return type == "Csv" || type == "Tsv" ? "Txt" : type;
}

// Both failures name the type as the caller asked for it, so a failed "Csv" lookup reports "Csv"
// although "Txt" was searched. The first error means nothing was registered for the part kind, the
// second that this type is missing from its list.
std::string TypeClass(const std::map<std::string, TStringList>& registry, const std::string& type,
                      const std::string& partKind, const char* operation, const char* typeWord) {
    const std::string where = std::string("TConvertSessionObjectFactory.") + operation;
    const std::string what = std::string(typeWord) + "/ClassType: " + type + "/" + partKind;
    const auto list = registry.find(partKind);
    if (list == registry.end()) throw Exception(where + " TryGetValue False Error " + what);
    // Because the type is mapped first, a class registered under "Csv" or "Tsv" itself is not
    // found here.
    std::string className = list->second.Values(LookupType(type));
    if (className.empty()) throw Exception(where + " Result Empty Error " + what);
    return className;
}

void Register(std::map<std::string, TStringList>& registry, const std::string& type,
              const std::string& partKind, const std::string& className) {
    // The first registration of a part kind creates its list, which is what lets TypeClass tell an
    // unknown kind from an unknown type.
    registry[partKind].SetValue(type, className);
}

// Never returns, so the callers need no return value after it and may treat the shape as checked.
[[noreturn]] void ShapeError(const char* operation, const TConvertTypeOptions& options) {
    throw Exception(std::string("TConvertSessionObjectFactory.") + operation +
                    " Error ConvertTypeOptions: " + options.GetText());
}

}  // namespace

// Clears the global pointer only when it still points here, so destroying one factory does not
// detach another that was set since.
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() {
    if (GlobalSessionObjectFactory == this) GlobalSessionObjectFactory = nullptr;
}

// Clears nothing itself: the registries are empty because Create calls this once on a fresh
// object.
void TConvertSessionObjectFactory::AfterConstruction() {
    RegisterSessionExtensions();
    RegisterSessionFileSettings();
    RegisterPageForms();
    RegisterPartClasses();
}

// Compares exactly, while GetConvertTypeByExt ignores letter case: with ".ldr" registered, "A.LDR"
// is no session file here, yet LoadSession would still find its type.
bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) {
    const std::string ext = FileExtension(fileName);
    for (std::size_t i = 0; i < Extensions.Count(); ++i)
        if (Extensions.Names(i) == ext) return true;
    return false;
}

std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::LoadSession(const std::string& fileName) {
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
    if (!options)
        options = TConvertTypeOptions::CreateFromConvertType(GetConvertTypeByExt(FileExtension(fileName)));
    // Older unload sessions name the file format only in their own keys.
    if (options->DestType == "SelectFile")
        options->DestType = TConvertTypeOptions::ReadLegacyDestType(fileName);
    else if (options->DestType == "SelectFileSet")
        options->DestType = TConvertTypeOptions::ReadLegacyDestType(fileName) + "Set";
    // The destination type must be final by now, since the session makes its sets from it. The
    // "Set" added above is taken off again when an N-to-N destination set looks up its parts.
    std::unique_ptr<TConvertSession> session = NewSession(std::move(options));
    session->LoadFromFile(fileName);
    return session;
}

// The executor comes without a session or outputer. Both must be set before Execute, which
// otherwise logs an error and returns false.
std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewExecutor(const std::string&) {
    return std::make_unique<TConvertSessionExecutor>();
}

// Must stay a kind of TConvertOutputer, because the executor casts its outputer to that before it
// runs the items.
std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string&,
                                                                     const std::string& logFile) {
    auto outputer = std::make_unique<TLogConvertOutputer>();
    outputer->SetLogFile(logFile);
    return outputer;
}

// Give the extension with its dot, as FileExtension returns it, or no file name will match.
void TConvertSessionObjectFactory::RegisterSessionExtension(const std::string& extension,
                                                            const std::string& convertType) {
    Extensions.SetValue(extension, convertType);
}

void TConvertSessionObjectFactory::RegisterSourceClass(const std::string& sourceType,
                                                       const std::string& partKind,
                                                       const std::string& className) {
    Register(SourceClasses, sourceType, partKind, className);
}

void TConvertSessionObjectFactory::RegisterDestClass(const std::string& destType, const std::string& partKind,
                                                     const std::string& className) {
    Register(DestClasses, destType, partKind, className);
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType,
                                                             const std::string& partKind) const {
    return TypeClass(SourceClasses, sourceType, partKind, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType,
                                                           const std::string& partKind) const {
    return TypeClass(DestClasses, destType, partKind, "GetDestTypeClass", "DestType");
}

TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(
    const std::string& convertType) const {
    // Uses find, so asking for an unknown type adds no entry; the caller gets its own copy.
    const auto it = FileSettings.find(convertType);
    return it == FileSettings.end() ? TSessionFileSetting() : it->second;
}

std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& extension) const {
    return Extensions.Values(extension);
}

// Expects the type of a single item in this exact letter case; a set type such as "TxtSet" gives
// false.
bool TConvertSessionObjectFactory::IsFileSourceType(const std::string& sourceType) {
    for (const char* type : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        if (sourceType == type) return true;
    return false;
}

std::string TConvertSessionObjectFactory::GetItemUnit(const std::string& setType) {
    return UConvertTypes::GetSetItemsWord(setType);
}

// For example, "FileSourceOptions" gives "UFileSourceOptions.TFileSourceOptions", the form
// CreateRegistered asks for.
std::string TConvertSessionObjectFactory::GetQualifiedClassName(const std::string& name) {
    return "U" + name + ".T" + name;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(
    std::unique_ptr<TConvertTypeOptions> options) {
    // Looked up before the options are moved into the session, as the pointer is null afterwards.
    TSessionFileSetting setting = GetSessionFileSetting(options->ConvertType);
    auto session = std::make_unique<TConvertSession>(*this, std::move(options));
    session->ApplyFileSetting(std::move(setting));
    return session;
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(
    const std::string& sourceType) {
    return CreateRegistered<TSourceOptions>(GetSourceTypeClass(sourceType, "SourceOptions"));
}

std::unique_ptr<TSourceSetChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(
    const std::string& sourceType) {
    return CreateRegistered<TSourceSetChoiceOptions>(
        GetSourceTypeClass(sourceType, "SourceSetChoiceOptions"));
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& destType) {
    const std::string className = GetDestTypeClass(destType, "DestOptions");
    // Made directly because it needs the type and its export options, which creation by class name
    // cannot pass. With "Csv" the classes are those of "Txt", but the object is still told "Csv".
    if (className == "FileDestOptions")
        return std::make_unique<TFileDestOptions>(destType, NewFileExportOptions(destType));
    return CreateRegistered<TDestOptions>(className);
}

std::unique_ptr<TFileExportOptions> TConvertSessionObjectFactory::NewFileExportOptions(
    const std::string& destType) {
    return CreateRegistered<TFileExportOptions>(GetDestTypeClass(destType, "FileExportOptions"));
}

std::unique_ptr<TDestSetContainOptions> TConvertSessionObjectFactory::NewDestSetContainOptions(
    const std::string& destType) {
    const std::string className = GetDestTypeClass(destType, "DestSetContainOptions");
    // As for FileDestOptions, built here to receive its type and its own new export options, so
    // the type needs a "FileExportOptions" class registered too.
    if (className == "FolderContainOptions")
        return std::make_unique<TFolderContainOptions>(destType, NewFileExportOptions(destType));
    return CreateRegistered<TDestSetContainOptions>(className);
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& options) {
    const std::string& type = options.SourceType;
    if (options.Is1To1()) return std::make_unique<T1ItemSourceSetOptions>(type, NewSourceOptions(type));
    if (!options.IsNTo1() && !options.IsNToN()) ShapeError("NewSourceSetOptions", options);
    // Parts are registered under the single item's type, so "TxtSet" is looked up as "Txt".
    const std::string item = StripSetSuffix(type);
    return std::make_unique<TNItemSourceSetOptions>(
        item, options.IsNTo1() ? TNItemSourceSetOptions::SetTypeNTo1 : TNItemSourceSetOptions::SetTypeNToN,
        NewSourceOptions(item), NewSourceSetChoiceOptions(item));
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(
    const TConvertTypeOptions& options) {
    const std::string& type = options.DestType;
    // N-to-1 shares the single destination with 1-to-1: many items go into one target, so its type
    // is used as it stands, without stripping.
    if (options.Is1To1() || options.IsNTo1())
        return std::make_unique<T1ItemDestSetOptions>(type, NewDestOptions(type));
    if (!options.IsNToN()) ShapeError("NewDestSetOptions", options);
    const std::string item = StripSetSuffix(type);
    return std::make_unique<TNItemDestSetOptions>(item, NewDestOptions(item), NewDestSetContainOptions(item));
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(
    const TConvertTypeOptions& options) {
    if (options.Is1To1()) return std::make_unique<T1To1ItemMapOptions>();
    if (options.IsNTo1()) return std::make_unique<TNTo1ItemMapOptions>();
    if (!options.IsNToN()) ShapeError("NewItemMapOptions", options);
    // The column hooks get the types unstripped, unlike the sets above, so an override must expect
    // the set's type name and not the item's.
    return std::make_unique<TNToNItemMapOptions>(NewItemMapSourceColumnOptions(options.SourceType),
                                                 NewItemMapDestColumnOptions(options.DestType));
}

}  // namespace qm
