/*
 * Makes the wizard's parts by two routes. Parts that depend on a source or destination type ask
 * the engine's factory for a class name and create that class through the registry, apart from a
 * few names that are matched by hand because their constructors take an argument. Parts that
 * depend on the wizard's shape test the options for one-to-one, N-to-one and N-to-N and construct
 * the class directly. Packages and controllers come from separate methods, and the view
 * configuration later joins them part by part, so the two methods of a pair have to branch alike.
 */
#include "session/ui/UConvertSessionUIFactory.h"

#include "foundation/Exception.h"
#include "foundation/UConvertTypes.h"
#include "foundation/ULog.h"
#include "session/UNItemSourceSetOptions.h"
#include "session/ui/U1ItemDestSetController.h"
#include "session/ui/U1ItemSourceSetController.h"
#include "session/ui/UBatchConvertUIPackage.h"
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertUIPackage.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UFolderContainController.h"
#include "session/ui/UGridPreviewController.h"
#include "session/ui/UGridPreviewUIPackage.h"
#include "session/ui/UNItemConvertExecuteUIPackage.h"
#include "session/ui/UNItemConvertSessionExecuteController.h"
#include "session/ui/UNItemDestSetController.h"
#include "session/ui/UNItemDestSetUIPackage.h"
#include "session/ui/UNItemSourceSetController.h"
#include "session/ui/UNItemSourceSetUIPackage.h"
#include "session/ui/UNToNItemMapController.h"
#include "session/ui/UOutputAllDlg.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UPreviewSummaryDlg.h"
#include "session/ui/USimpleSummaryDlg.h"

namespace qm {

// Not owned. The factory's destructor clears it when it still points to that factory.
TConvertSessionUIFactory* GlobalSessionUIFactory = nullptr;

TConvertSessionUIFactory& SessionUIFactory() {
    // The caller gets a reference, which cannot stand for a missing factory, so an unset pointer
    // is raised here before it is dereferenced.
    if (!GlobalSessionUIFactory) throw Exception("The session UI factory is not set.");
    return *GlobalSessionUIFactory;
}

namespace {

using UConvertTypes::StripSetSuffix;

// Being noreturn, it can stand as the last statement of a method that returns a value, as in
// NewFieldMapController and NewWizard. For the operation "NewWizard" the message reads
// "TConvertSessionObjectFactory.NewWizard Error ConvertTypeOptions: " followed by the options'
// text.
[[noreturn]] void ShapeError(const char* operation, const TConvertTypeOptions& options) {
    throw Exception(std::string("TConvertSessionObjectFactory.") + operation +
                    " Error ConvertTypeOptions: " + options.GetText());
}

// Whatever is not N-to-one is taken as N-to-N, so a caller must first rule out the other shapes,
// as both callers here do through ShapeError.
const std::string& SetType(const TConvertTypeOptions& options) {
    return options.IsNTo1() ? TNItemSourceSetOptions::SetTypeNTo1 : TNItemSourceSetOptions::SetTypeNToN;
}

// Decides for both the controller and the package of the field map. An override of
// NewFieldMapController has to treat these two types the same way, since NewFieldMapUIPackage
// gives them only a plain TPartUIPackage.
bool HasNoFieldMap(const std::string& destType) { return destType == "TableSet" || destType == "MongoCollectionSet"; }

}  // namespace

TConvertSessionUIFactory::~TConvertSessionUIFactory() {
    // The check matters when another factory has been set meanwhile: if B has replaced A,
    // destroying A leaves B in place.
    if (GlobalSessionUIFactory == this) GlobalSessionUIFactory = nullptr;
}

std::unique_ptr<TWizardDlg> TConvertSessionUIFactory::NewDlg(const std::string& itemType,
                                                            const std::string& pageName) {
    if (pageName == "Summary") {
        // An exact match, so the item type "TableSet" gets the simple summary.
        if (itemType == "Table") return std::make_unique<TPreviewSummaryDlg>();
        return std::make_unique<TSimpleSummaryDlg>();
    }
    if (pageName == "Convert") {
        if (UConvertTypes::IsSetType(itemType)) return std::make_unique<TOutputAllDlg>();
        return std::make_unique<TOutputDlg>();
    }
    // Any page name other than the two above ends here, so a subclass with pages of its own has to
    // handle them before it calls this method.
    throw Exception("Error ItemType/DlgType: " + itemType + "/" + pageName);
}

std::unique_ptr<TFieldMapController> TConvertSessionUIFactory::NewFieldMapController(
    const TConvertTypeOptions& options) {
    if (HasNoFieldMap(options.DestType)) return std::make_unique<TNullFieldMapController>();
    ShapeError("NewFieldMapController", options);
}

std::unique_ptr<TSourceUIPackage> TConvertSessionUIFactory::NewSourceUIPackage(const std::string& sourceType) {
    const std::string name = Objects.GetSourceTypeClass(sourceType, "SourceUIPackage");
    // This class takes the origin name in its constructor, which CreateRegistered cannot pass on
    // because it is given only a class name.
    if (name == "ShowDataSourceUIPackage")
        return std::make_unique<TShowDataSourceUIPackage>(TConvertSessionObjectFactory::GetOriginName(sourceType));
    return CreateRegistered<TSourceUIPackage>(name);
}

std::unique_ptr<TSourceController> TConvertSessionUIFactory::NewSourceController(const std::string& sourceType) {
    const std::string name = Objects.GetSourceTypeClass(sourceType, "SourceController");
    // The counterpart of the branch in NewSourceUIPackage: controller and package are built from
    // the same origin name, so a change to one belongs in the other.
    if (name == "ShowDataSourceController")
        return std::make_unique<TShowDataSourceController>(TConvertSessionObjectFactory::GetOriginName(sourceType));
    return CreateRegistered<TSourceController>(name);
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewSourceSetChoiceUIPackage(
    const std::string& sourceType) {
    return CreateRegistered<TPartUIPackage>(Objects.GetSourceTypeClass(sourceType, "SourceSetChoiceUIPackage"));
}

std::unique_ptr<TDataConvertController> TConvertSessionUIFactory::NewSourceSetChoiceController(
    const std::string& sourceType) {
    return CreateRegistered<TDataConvertController>(
        Objects.GetSourceTypeClass(sourceType, "SourceSetChoiceController"));
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewDestUIPackage(const std::string& destType) {
    const std::string name = Objects.GetDestTypeClass(destType, "DestUIPackage");
    // The destination type goes to the constructor, so one class can serve every type that the
    // registry maps to this name.
    if (name == "FileDestUIPackage") return std::make_unique<TFileDestUIPackage>(destType);
    return CreateRegistered<TPartUIPackage>(name);
}

std::unique_ptr<TDestController> TConvertSessionUIFactory::NewDestController(const std::string& destType) {
    const std::string name = Objects.GetDestTypeClass(destType, "DestController");
    // Receives the same destination type as the package made by NewDestUIPackage, which keeps the
    // two on one type.
    if (name == "FileDestController") return std::make_unique<TFileDestController>(destType);
    return CreateRegistered<TDestController>(name);
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewFileExportUIPackage(const std::string& destType) {
    return CreateRegistered<TPartUIPackage>(Objects.GetDestTypeClass(destType, "FileExportUIPackage"));
}

std::unique_ptr<TDataConvertController> TConvertSessionUIFactory::NewFileExportController(
    const std::string& destType) {
    return CreateRegistered<TDataConvertController>(Objects.GetDestTypeClass(destType, "FileExportController"));
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewDestSetContainUIPackage(const std::string& destType) {
    const std::string name = Objects.GetDestTypeClass(destType, "DestSetContainUIPackage");
    // As with the file destination, the type is handed over directly because creation by name has
    // no way to carry it.
    if (name == "FolderContainUIPackage") return std::make_unique<TFolderContainUIPackage>(destType);
    return CreateRegistered<TPartUIPackage>(name);
}

std::unique_ptr<TDestSetContainController> TConvertSessionUIFactory::NewDestSetContainController(
    const std::string& destType) {
    const std::string name = Objects.GetDestTypeClass(destType, "DestSetContainController");
    if (name == "FolderContainController") return std::make_unique<TFolderContainController>(destType);
    return CreateRegistered<TDestSetContainController>(name);
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewSourceAreaUIPackage(const TConvertTypeOptions& options) {
    // With a single item the source type's own package fills the whole area, and the type is used
    // as it stands, with no suffix to strip.
    if (options.Is1To1()) return NewSourceUIPackage(options.SourceType);
    if (!options.IsNTo1() && !options.IsNToN()) ShapeError("NewSourceAreaUIPackage", options);
    // N-to-one and N-to-N share this class; the set type passed as the second argument is what
    // tells them apart.
    return std::make_unique<TNItemSourceSetUIPackage>(StripSetSuffix(options.SourceType), SetType(options));
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewDestAreaUIPackage(const TConvertTypeOptions& options) {
    // In N-to-one only the source side is a set, so the destination area is the same as in
    // one-to-one.
    if (options.Is1To1() || options.IsNTo1()) return NewDestUIPackage(options.DestType);
    if (!options.IsNToN()) ShapeError("NewDestAreaUIPackage", options);
    return std::make_unique<TNItemDestSetUIPackage>(StripSetSuffix(options.DestType));
}

std::unique_ptr<TSourceSetController> TConvertSessionUIFactory::NewSourceSetController(
    const TConvertTypeOptions& options) {
    // Even a single item gets a set controller, while NewSourceAreaUIPackage returns the item's
    // bare package. The view configuration can thus treat every shape through
    // TSourceSetController, and this class is the one that receives the bare package.
    if (options.Is1To1()) return std::make_unique<T1ItemSourceSetController>(options.SourceType);
    if (!options.IsNTo1() && !options.IsNToN()) ShapeError("NewSourceSetController", options);
    return std::make_unique<TNItemSourceSetController>(StripSetSuffix(options.SourceType), SetType(options));
}

std::unique_ptr<TDestSetController> TConvertSessionUIFactory::NewDestSetController(
    const TConvertTypeOptions& options) {
    // Groups the shapes as NewDestAreaUIPackage does. If only one of them changed, a controller
    // would be bound to a package made for another shape.
    if (options.Is1To1() || options.IsNTo1()) return std::make_unique<T1ItemDestSetController>(options.DestType);
    if (!options.IsNToN()) ShapeError("NewDestSetController", options);
    return std::make_unique<TNItemDestSetController>(StripSetSuffix(options.DestType));
}

std::unique_ptr<TConvertExecuteUIPackage> TConvertSessionUIFactory::NewExecuteUIPackage(
    const TConvertTypeOptions& options) {
    if (options.Is1To1()) return std::make_unique<TConvertExecuteUIPackage>();
    if (!options.IsNTo1() && !options.IsNToN()) ShapeError("NewExecuteUIPackage", options);
    // The view configuration finds this class by a dynamic cast and gives its grid the item map's
    // column configuration; a replacement that did not derive from it would be passed over
    // silently.
    return std::make_unique<TNItemConvertExecuteUIPackage>();
}

std::unique_ptr<TConvertSessionExecuteController> TConvertSessionUIFactory::NewExcuteController(
    const TConvertTypeOptions& options) {
    if (options.Is1To1()) return std::make_unique<TConvertSessionExecuteController>();
    if (!options.IsNTo1() && !options.IsNToN()) ShapeError("NewExcuteController", options);
    // N-to-one runs with the N-item controller too, although its destination is single, which
    // matches the choice in NewExecuteUIPackage.
    return std::make_unique<TNItemConvertSessionExecuteController>();
}

std::unique_ptr<TItemMapUIPackage> TConvertSessionUIFactory::NewItemMapUIPackage(const TConvertTypeOptions& options) {
    // N-to-one has no items to pair but still needs a package object: its execute package is the
    // N-item one, for which the view configuration reads ColumnConfig through the item map
    // package.
    if (options.Is1To1() || options.IsNTo1()) return std::make_unique<TNullItemMapUIPackage>();
    if (!options.IsNToN()) ShapeError("NewItemMapUIPackage", options);
    return std::make_unique<TItemMapUIPackage>();
}

std::unique_ptr<TItemMapController> TConvertSessionUIFactory::NewItemMapController(
    const TConvertTypeOptions& options) {
    if (options.IsNToN()) return std::make_unique<TNToNItemMapController>(options);
    // A null object and not a null pointer, because the view configuration calls SetModel,
    // SetUIPackage and the change methods on it without a check.
    return std::make_unique<TNullItemMapController>();
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewPreviewUIPackage(const TConvertTypeOptions& options) {
    // The same test as in NewPreviewController, so that the grid controller meets the grid
    // package. "TableSet" does not match and gets the plain package.
    if (options.DestType == "Table") return std::make_unique<TGridPreviewUIPackage>();
    return std::make_unique<TPartUIPackage>();
}

std::unique_ptr<TPreviewController> TConvertSessionUIFactory::NewPreviewController(
    const TConvertTypeOptions& options) {
    // Created through the registry although the name is fixed, so the class must be registered,
    // here as "UGridPreviewController.TGridPreviewController".
    if (options.DestType == "Table") return CreateRegistered<TPreviewController>("GridPreviewController");
    return std::make_unique<TNullPreviewController>();
}

std::unique_ptr<TPartUIPackage> TConvertSessionUIFactory::NewFieldMapUIPackage(const TConvertTypeOptions& options) {
    if (HasNoFieldMap(options.DestType)) return std::make_unique<TPartUIPackage>();
    return std::make_unique<TFieldMapUIPackage>();
}

std::unique_ptr<TConvertUIPackage> TConvertSessionUIFactory::NewUIPackage(const TConvertTypeOptions& options) {
    // N-to-one shares the general package with one-to-one here, whereas NewWizard has a separate
    // class for each of the three shapes.
    if (options.IsNToN()) return std::make_unique<TBatchConvertUIPackage>(options);
    return std::make_unique<TConvertUIPackage>(options);
}

std::unique_ptr<TConvertSessionViewConfiguration> TConvertSessionUIFactory::NewViewConfiguration(
    TConvertSession& session, TConvertUIPackage& package) {
    return std::make_unique<TConvertSessionViewConfiguration>(session, package);
}

// Static, so the call needs no instance, but the wizard's parts are built through the global
// factories; GlobalSessionUIFactory has to be set beforehand, or SessionUIFactory() raises.
std::unique_ptr<TConvertWizard> TConvertSessionUIFactory::NewWizard(TConvertTypeOptions& options) {
    TLog::Global().Debug("NewWizard, ConvertTypeOptions, " + options.GetText());
    if (options.Is1To1()) return TConvertWizard::Create<T1To1Wizard>(options);
    if (options.IsNTo1()) return TConvertWizard::Create<TNTo1Wizard>(options);
    if (options.IsNToN()) return TConvertWizard::Create<TNToNWizard>(options);
    ShapeError("NewWizard", options);
}

}  // namespace qm
