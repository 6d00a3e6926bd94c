#include "app/ui/UQuillmoorSessionUIFactory.h"

#include "foundation/Exception.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UUIPackage.h"

namespace qm {

namespace {

[[noreturn]] void TypeError(const char* operation, const char* typeWord, const std::string& type) {
    throw Exception(std::string("TQuillmoorSessionObjectFactory.") + operation + " Error " + typeWord + ": " + type);
}

}  // namespace

TQuillmoorSessionUIFactory::TQuillmoorSessionUIFactory(TConvertSessionObjectFactory& objects)
    : TConvertSessionUIFactory(objects) {}

void TQuillmoorSessionUIFactory::RegisterDlg(const std::string& pageKind, const std::string& itemType,
                                             TPageCreator creator) {
    pages_[{pageKind, itemType}] = std::move(creator);
}

std::unique_ptr<TWizardDlg> TQuillmoorSessionUIFactory::NewDlg(const std::string& itemType,
                                                              const std::string& pageName) {
    const auto page = pages_.find({pageName, itemType});
    if (page != pages_.end()) return page->second();
    return TConvertSessionUIFactory::NewDlg(itemType, pageName);
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapSourceColumnController(
    const std::string& sourceType) {
    if (sourceType != "TableSet") TypeError("NewItemMapSourceColumnController", "SourceType", sourceType);
    return CreateRegistered<TDataConvertController>("TableItemMapSourceColumnController");
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapDestColumnController(
    const std::string& destType) {
    if (destType == "TableSet") TypeError("NewItemMapDestColumnController", "DestType", destType);
    return CreateRegistered<TDataConvertController>("FileItemMapDestColumnController");
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapFiledsConfigColumnController(
    const std::string& destType) {
    if (destType == "TableSet") TypeError("NewItemMapFiledsConfigColumnController", "DestType", destType);
    return CreateRegistered<TDataConvertController>("NullItemMapFiledsConfigColumnController");
}

std::unique_ptr<TFieldMapController> TQuillmoorSessionUIFactory::NewFieldMapController(
    const TConvertTypeOptions& options) {
    if (options.DestType == "Table") return CreateRegistered<TFieldMapController>("TableFieldMapController");
    if (options.DestType != "TableSet") return CreateRegistered<TFieldMapController>("FileColumnMapController");
    return TConvertSessionUIFactory::NewFieldMapController(options);
}

std::unique_ptr<TUIPackage> TQuillmoorSessionUIFactory::NewLobUnloadDetailUIPackage() {
    return CreateRegistered<TUIPackage>("LobUnloadDetailUIPackage");
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewLobUnloadDetailController() {
    return CreateRegistered<TDataConvertController>("LobUnloadDetailController");
}

}  // namespace qm
