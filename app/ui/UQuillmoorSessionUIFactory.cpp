/*
 * Keeps a map from page kind and item type to functions that make wizard pages, and answers page
 * requests from it, with the base factory as the fallback. The constructor fills the map without
 * building a page; NewDlg runs the stored function, so each request for a registered pair gets a
 * new page that the caller owns. The item-map, field-map and LOB parts take another path: the
 * source or destination type is checked or picks a class name, and CreateRegistered makes the
 * object from that name.
 */
#include "app/ui/UQuillmoorSessionUIFactory.h"

#include "excel/component/ui/UExcelDestPageClassInit.h"
#include "excel/component/ui/USaveExcelDlg.h"
#include "excel/component/ui/USaveExcelSetDlg.h"
#include "excel/component/ui/UExcelSourcePageClassInit.h"
#include "excel/component/ui/UOpenExcelDlg.h"
#include "formats/ui/ULoadPageClassInit.h"
#include "formats/ui/UUnloadPageClassInit.h"
#include "foundation/Exception.h"
#include "session/ui/UOpenFolderDlg.h"
#include "session/ui/UOpenJsonDlg.h"
#include "session/ui/UOpenQueryDlg.h"
#include "session/ui/UOpenTableDlg.h"
#include "session/ui/UOpenTxtDlg.h"
#include "session/ui/UOpenXmlDlg.h"
#include "session/ui/USaveFileSetDlg.h"
#include "session/ui/USaveHtmlDlg.h"
#include "session/ui/USaveJsonDlg.h"
#include "session/ui/USaveJsonSetDlg.h"
#include "session/ui/USaveSqlDlg.h"
#include "session/ui/USaveSqlSetDlg.h"
#include "session/ui/USaveTxtDlg.h"
#include "session/ui/USaveTxtSetDlg.h"
#include "session/ui/USaveXmlDlg.h"
#include "session/ui/USaveXmlSetDlg.h"
#include "session/ui/USelectSourceDBSchemaDlg.h"
#include "session/ui/USetTableDlg.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UItemMapColumnControllers.h"
#include "session/ui/UUIPackage.h"

namespace qm {

namespace {

// Being noreturn, it lets a caller test, fail and go on without an else branch. With
// "NewItemMapDestColumnController", "DestType" and "TableSet" the text ends in
// "NewItemMapDestColumnController Error DestType: TableSet".
[[noreturn]] void TypeError(const char* operation, const char* typeWord, const std::string& type) {
    throw Exception(std::string("TQuillmoorSessionObjectFactory.") + operation + " Error " + typeWord + ": " + type);
}

}  // namespace

TQuillmoorSessionUIFactory::TQuillmoorSessionUIFactory(TConvertSessionObjectFactory& objects)
    : TConvertSessionUIFactory(objects) {
    RegisterLoadPageClasses();
    RegisterUnloadPageClasses();
    RegisterExcelDestPageClasses();
    RegisterExcelSourcePageClasses();
    RegisterPages();
}

void TQuillmoorSessionUIFactory::RegisterPages() {
    // Text pages learn their file type, folder pages their file masks.
    for (const std::string type : {"Txt", "Csv", "Tsv"}) {
        // The type is captured by value because the function is stored in the map and runs long
        // after the loop variable has gone; a reference would dangle.
        const auto textPage = [type] {
            auto page = std::make_unique<TOpenTxtDlg>();
            page->SetFileType(type);
            return page;
        };
        RegisterDlg("Source", type, textPage);
        // One creator serves two keys: "Csv" is entered as ("Source", "Csv") and as
        // ("SourceFirst", "CsvSet"). In both cases the page is told the plain type "Csv", not the
        // set's name.
        RegisterDlg("SourceFirst", type + "Set", textPage);
    }
    const std::pair<const char*, const char*> folders[] = {
        {"TxtSet", "*.txt;*.dat;*.*"},  {"CsvSet", "*.csv;*.*"}, {"TsvSet", "*.tsv;*.*"},
        {"ExcelSet", "*.xls;*.xlsx;*.xlsb;*.xlsm;*.*"}, {"XmlSet", "*.xml;*.*"}, {"JsonSet", "*.json;*.dat;*.*"}};
    // The init capture gives each stored function its own string of masks, so it needs nothing
    // from the local array once this method has returned.
    for (const auto& [type, masks] : folders)
        RegisterDlg("SourceSet", type, [masks = std::string(masks)] {
            auto page = std::make_unique<TOpenFolderDlg>();
            page->SetFileMasks(masks);
            return page;
        });
    RegisterDlg("Source", "Xml", [] { return std::make_unique<TOpenXmlDlg>(); });
    RegisterDlg("SourceFirst", "XmlSet", [] { return std::make_unique<TOpenXmlDlg>(); });
    RegisterDlg("Source", "Json", [] { return std::make_unique<TOpenJsonDlg>(); });
    RegisterDlg("SourceFirst", "JsonSet", [] { return std::make_unique<TOpenJsonDlg>(); });
    RegisterDlg("Source", "Excel", [] { return std::make_unique<TOpenExcelDlg>(); });
    RegisterDlg("SourceFirst", "ExcelSet", [] { return std::make_unique<TOpenExcelDlg>(); });
    RegisterDlg("Dest", "Table", [] { return std::make_unique<TSetTableDlg>(); });
    RegisterUnloadPages();
}

// Builds a creator for a page that needs no set-up after construction. TPage must have a default
// constructor and derive from TWizardDlg, since the returned pointer is converted to the base
// type. A page that needs a file type or masks takes a lambda of its own instead.
template <class TPage>
static TQuillmoorSessionUIFactory::TPageCreator Page() {
    return [] { return std::make_unique<TPage>(); };
}

void TQuillmoorSessionUIFactory::RegisterUnloadPages() {
    RegisterDlg("Source", "Table", Page<TOpenTableDlg>());
    RegisterDlg("Source", "Query", Page<TOpenQueryDlg>());
    RegisterDlg("SourceSet", "TableSet", Page<TSelectSourceDBSchemaDlg>());
    for (const std::string type : {"Txt", "Csv", "Tsv"}) {
        RegisterDlg("Dest", type, [type] {
            auto page = std::make_unique<TSaveTxtDlg>();
            page->SetFileType(type);
            return page;
        });
        // The key carries the "Set" suffix but the page gets the bare word: for "Tsv" the entry is
        // ("DestSet", "TsvSet") and SetFileType receives "Tsv".
        RegisterDlg("DestSet", type + "Set", [type] {
            auto page = std::make_unique<TSaveTxtSetDlg>();
            page->SetFileType(type);
            return page;
        });
    }
    RegisterDlg("Dest", "Xml", Page<TSaveXmlDlg>());
    RegisterDlg("Dest", "Json", Page<TSaveJsonDlg>());
    RegisterDlg("Dest", "Html", Page<TSaveHtmlDlg>());
    RegisterDlg("Dest", "Sql", Page<TSaveSqlDlg>());
    RegisterDlg("Dest", "Excel", Page<TSaveExcelDlg>());
    RegisterDlg("DestSet", "XmlSet", Page<TSaveXmlSetDlg>());
    RegisterDlg("DestSet", "JsonSet", Page<TSaveJsonSetDlg>());
    // Html sets take the general file-set page, while the other file sets have a page class of
    // their own.
    RegisterDlg("DestSet", "HtmlSet", Page<TSaveFileSetDlg>());
    RegisterDlg("DestSet", "SqlSet", Page<TSaveSqlSetDlg>());
    RegisterDlg("DestSet", "ExcelSet", Page<TSaveExcelSetDlg>());
}

void TQuillmoorSessionUIFactory::RegisterDlg(const std::string& pageKind, const std::string& itemType,
                                             TPageCreator creator) {
    pages_[{pageKind, itemType}] = std::move(creator);
}

std::vector<std::pair<std::string, std::string>> TQuillmoorSessionUIFactory::RegisteredPages() const {
    std::vector<std::pair<std::string, std::string>> pages;
    // The pairs come out in the map's order, sorted by page kind and then item type, whatever the
    // order of registration.
    for (const auto& [key, creator] : pages_) pages.push_back(key);
    return pages;
}

std::unique_ptr<TWizardDlg> TQuillmoorSessionUIFactory::NewDlg(const std::string& itemType,
                                                              const std::string& pageName) {
    // The key holds the page kind first, the reverse of the parameter order, so the two are
    // swapped here. NewDlg("CsvSet", "SourceSet") looks up ("SourceSet", "CsvSet") and gets a
    // folder page with the masks "*.csv;*.*".
    const auto page = pages_.find({pageName, itemType});
    if (page != pages_.end()) return page->second();
    return TConvertSessionUIFactory::NewDlg(itemType, pageName);
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapSourceColumnController(
    const std::string& sourceType) {
    // The check comes before the creation, so a wrong type raises the error with no controller
    // made.
    if (sourceType != "TableSet") TypeError("NewItemMapSourceColumnController", "SourceType", sourceType);
    return CreateRegistered<TDataConvertController>("TableItemMapSourceColumnController");
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapDestColumnController(
    const std::string& destType) {
    if (destType == "TableSet") TypeError("NewItemMapDestColumnController", "DestType", destType);
    // Asked for by its own class rather than the base, so that the two column flags can be set
    // before the pointer is converted on return.
    auto controller = CreateRegistered<TItemMapDestColumnController>("FileItemMapDestColumnController");
    // File items need neither a destination item nor a fields column.
    controller->HideDestItemColumn = controller->HideFieldsColumn = true;
    return controller;
}

std::unique_ptr<TDataConvertController> TQuillmoorSessionUIFactory::NewItemMapFiledsConfigColumnController(
    const std::string& destType) {
    if (destType == "TableSet") TypeError("NewItemMapFiledsConfigColumnController", "DestType", destType);
    return CreateRegistered<TDataConvertController>("NullItemMapFiledsConfigColumnController");
}

std::unique_ptr<TFieldMapController> TQuillmoorSessionUIFactory::NewFieldMapController(
    const TConvertTypeOptions& options) {
    // The order of the tests matters. "Table" leaves first; the next test then takes whatever is
    // not "TableSet", such as "Csv" or "ExcelSet", so only "TableSet" reaches the base. With the
    // tests exchanged, "Table" would get the file column map.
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
