/*
 * Fills the session factory's tables with the names that the rest of the program looks up: file
 * extension to convert type, convert type to file settings, and source or destination type to part
 * classes. Most class names are put together from a type name and a fixed ending, so the spelling
 * of a type decides which classes it gets. The New methods at the end create option objects, two
 * of them by registered name and after a check of the type.
 */
#include "app/UQuillmoorSessionObjectFactory.h"

#include <utility>

#include "database/UBlobUnloadOptions.h"
#include "excel/component/UExcelDestClassInit.h"
#include "excel/component/UExcelSourceClassInit.h"
#include "formats/UJsonSourceClassInit.h"
#include "formats/UTableDestClassInit.h"
#include "formats/UTxtSourceClassInit.h"
#include "formats/UUnloadClassInit.h"
#include "formats/UXmlJsonHtmlExportClassInit.h"
#include "formats/UXmlSourceClassInit.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

// Each name is both the type's key and, in several loops of RegisterPartClasses, the beginning of
// its class names. A source type added here gets six registrations, three for a single file and
// three for a folder; a destination type gets nine. Html and Sql are destinations only.
constexpr const char* kFileSourceTypes[] = {"Txt", "Excel", "Xml", "Json"};
constexpr const char* kFileDestTypes[] = {"Txt", "Excel", "Xml", "Json", "Html", "Sql"};

}  // namespace

void TQuillmoorSessionObjectFactory::RegisterSessionExtensions() {
    // The convert types are keys into FileSettings too, so a type renamed here has to be renamed
    // in RegisterSessionFileSettings as well.
    for (const auto& [extension, convertType] : {std::pair{".ldr", "TxtToTable"},
                                                 {".ldm", "TxtSetToTable"},
                                                 {".xlf", "ExcelToTable"},
                                                 {".uld", "TableToSelectFile"},
                                                 {".ulq", "QueryToSelectFile"},
                                                 {".uls", "TableSetToSelectFile"},
                                                 {".ula", "TableSetToSelectFileSet"}})
        RegisterSessionExtension(extension, convertType);
}

void TQuillmoorSessionObjectFactory::RegisterSessionFileSettings() {
    // Six names with two entries each give twelve settings: "Csv" makes "CsvToTable" and
    // "CsvSetToTable". Csv and Tsv have settings here but are not among the file source types that
    // get part classes below.
    for (const std::string source : {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json"}) {
        FileSettings[source + "ToTable"] = {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"};
        FileSettings[source + "SetToTable"] = {"FolderSessionList", "Load Files(*.ldm)|*.ldm", "ldm", "Load"};
    }
    // The extension stands both in the dialog filter and as a value of its own; the two have to
    // change together.
    FileSettings["TableToSelectFile"] = {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld",
                                         "Unload"};
    FileSettings["QueryToSelectFile"] = {"QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq",
                                         "Unload"};
    FileSettings["TableSetToSelectFile"] = {"SimilarTablesSessions",
                                            "Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"};
    FileSettings["TableSetToSelectFileSet"] = {"AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula",
                                               "Unload"};
}

void TQuillmoorSessionObjectFactory::RegisterPartClasses() {
    // A part is three classes: its UI package, option model and controller.
    const auto source = [this](const std::string& type, const std::string& kind, const std::string& package,
                               const std::string& options, const std::string& controller) {
        // The kind is the beginning of the part's key, not of the class name: type "Txt" with kind
        // "Source" registers "TxtSourceOptions" under "SourceOptions".
        RegisterSourceClass(type, kind + "UIPackage", package);
        RegisterSourceClass(type, kind + "Options", options);
        RegisterSourceClass(type, kind + "Controller", controller);
    };
    const auto dest = [this](const std::string& type, const std::string& kind, const std::string& package,
                             const std::string& options, const std::string& controller) {
        RegisterDestClass(type, kind + "UIPackage", package);
        RegisterDestClass(type, kind + "Options", options);
        RegisterDestClass(type, kind + "Controller", controller);
    };

    for (const std::string type : kFileSourceTypes)
        source(type, "Source", type + "SourceUIPackage", type + "SourceOptions", type + "SourceController");
    // Choosing a set of files works alike for all four types, so they share the FolderChoice
    // classes.
    for (const char* type : kFileSourceTypes)
        source(type, "SourceSetChoice", "FolderChoiceUIPackage", "FolderChoiceOptions",
               "FolderChoiceController");
    RegisterTxtSourceClasses();
    RegisterJsonSourceClasses();
    RegisterXmlSourceClasses();
    RegisterExcelSourceClasses();

    dest("Table", "Dest", "TableDestUIPackage", "TableDestOptions", "TableDestController");
    RegisterTableDestClasses();

    // The origin name of Table or Query gets the source's own package and controller, while the
    // plain name further down gets the ShowDataSource ones. Both use the same option class, so a
    // change to TableSourceOptions or QuerySourceOptions reaches both.
    source(GetOriginName("Table"), "Source", "TableSourceUIPackage", "TableSourceOptions",
           "TableSourceController");
    source(GetOriginName("Query"), "Source", "QuerySourceUIPackage", "QuerySourceOptions",
           "QuerySourceController");
    source("Table", "Source", "ShowDataSourceUIPackage", "TableSourceOptions", "ShowDataSourceController");
    source("Query", "Source", "ShowDataSourceUIPackage", "QuerySourceOptions", "ShowDataSourceController");
    // A set of tables is chosen from a schema, so Table gets the SchemaChoice classes where the
    // file types have FolderChoice.
    source("Table", "SourceSetChoice", "SchemaChoiceUIPackage", "SchemaChoiceOptions",
           "SchemaChoiceController");
    RegisterUnloadClasses();

    // The Dest part is one set of classes for all six file types; what differs by type is in the
    // FileExport part, such as "HtmlExportOptions" for Html.
    for (const char* type : kFileDestTypes)
        dest(type, "Dest", "FileDestUIPackage", "FileDestOptions", "FileDestController");
    for (const std::string type : kFileDestTypes)
        dest(type, "FileExport", type + "ExportUIPackage", type + "ExportOptions", type + "ExportController");
    RegisterXmlJsonHtmlExportClasses();
    RegisterExcelDestClasses();
    for (const std::string type : kFileDestTypes) {
        // Excel alone has its own folder classes: it gets "ExcelFolderContainOptions", the other
        // five types "FolderContainOptions".
        const std::string prefix = type == "Excel" ? "ExcelFolderContain" : "FolderContain";
        dest(type, "DestSetContain", prefix + "UIPackage", prefix + "Options", prefix + "Controller");
    }
}

std::unique_ptr<TItemMapSourceColumnOptions> TQuillmoorSessionObjectFactory::NewItemMapSourceColumnOptions(
    const std::string& sourceType) {
    if (sourceType != "TableSet")
        throw Exception("TQuillmoorSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " +
                        sourceType);
    return CreateRegistered<TItemMapSourceColumnOptions>("TableItemMapSourceColumnOptions");
}

std::unique_ptr<TItemMapDestColumnOptions> TQuillmoorSessionObjectFactory::NewItemMapDestColumnOptions(
    const std::string& destType) {
    // The reverse of the source check: here "TableSet" is the one type refused, and all others
    // share the file column options.
    if (destType == "TableSet")
        throw Exception("TQuillmoorSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: " +
                        destType);
    return CreateRegistered<TItemMapDestColumnOptions>("FileItemMapDestColumnOptions");
}

std::unique_ptr<TLobConvertOptions> TQuillmoorSessionObjectFactory::NewLobUnloadOptions() {
    return std::make_unique<TBlobUnloadOptions>();
}

}  // namespace qm
