#pragma once
#include <memory>
#include <string>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/UObject.h"
#include "foundation/URttiUtil.h"
#include "session/UConvertSessionObjectFactory.h"

namespace qm {

class TConvertExecuteUIPackage;
class TConvertSession;
class TConvertSessionExecuteController;
class TConvertSessionViewConfiguration;
class TConvertUIPackage;
class TConvertWizard;
class TDataConvertController;
class TDestController;
class TDestSetContainController;
class TDestSetController;
class TFieldMapController;
class TItemMapController;
class TItemMapUIPackage;
class TPartUIPackage;
class TPreviewController;
class TSourceController;
class TSourceSetController;
class TSourceUIPackage;
class TUIPackage;
class TWizardDlg;

// The window's half of the session object factory: wizard pages, UI
// packages and controllers, by convert type. Type-specific classes are
// created by the names that the engine factory's registries give for each
// type and part kind ("U" + name + ".T" + name, registered with TRttiUtil);
// the framework's shape-dependent classes are created directly. Messages keep
// the engine factory's "TConvertSessionObjectFactory." prefix.
//
// The product subclasses it for its source and destination pages (NewDlg)
// and its item-map and field-map parts.
class TConvertSessionUIFactory : public TObject {
    QM_CLASS(TConvertSessionUIFactory)
public:
    explicit TConvertSessionUIFactory(TConvertSessionObjectFactory& objects) : Objects(objects) {}
    ~TConvertSessionUIFactory() override;

    // A wizard page, owned by the caller. The base makes "Summary" (a preview
    // summary for the item type "Table", else a simple one) and "Convert" (the
    // per-item progress page for set types), else raises
    // "Error ItemType/DlgType: <type>/<page>".
    virtual std::unique_ptr<TWizardDlg> NewDlg(const std::string& itemType, const std::string& pageName);
    // The column parts of the N-to-N item map.
    virtual std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(
        const std::string& sourceType) = 0;
    virtual std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string& destType) = 0;
    virtual std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(
        const std::string& destType) = 0;
    // The base makes a TNullFieldMapController for "TableSet" and
    // "MongoCollectionSet" and raises for every other destination.
    virtual std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options);
    // The LOB unload detail part of a table source.
    virtual std::unique_ptr<TUIPackage> NewLobUnloadDetailUIPackage() = 0;
    virtual std::unique_ptr<TDataConvertController> NewLobUnloadDetailController() = 0;

    // Parts registered per type.
    std::unique_ptr<TSourceUIPackage> NewSourceUIPackage(const std::string& sourceType);
    std::unique_ptr<TSourceController> NewSourceController(const std::string& sourceType);
    std::unique_ptr<TPartUIPackage> NewSourceSetChoiceUIPackage(const std::string& sourceType);
    std::unique_ptr<TDataConvertController> NewSourceSetChoiceController(const std::string& sourceType);
    std::unique_ptr<TPartUIPackage> NewDestUIPackage(const std::string& destType);
    std::unique_ptr<TDestController> NewDestController(const std::string& destType);
    std::unique_ptr<TPartUIPackage> NewFileExportUIPackage(const std::string& destType);
    std::unique_ptr<TDataConvertController> NewFileExportController(const std::string& destType);
    std::unique_ptr<TPartUIPackage> NewDestSetContainUIPackage(const std::string& destType);
    std::unique_ptr<TDestSetContainController> NewDestSetContainController(const std::string& destType);

    // Parts of the wizard shape; any other shape raises
    // "TConvertSessionObjectFactory.<operation> Error ConvertTypeOptions: <text>".
    std::unique_ptr<TPartUIPackage> NewSourceAreaUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TPartUIPackage> NewDestAreaUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TSourceSetController> NewSourceSetController(const TConvertTypeOptions& options);
    std::unique_ptr<TDestSetController> NewDestSetController(const TConvertTypeOptions& options);
    std::unique_ptr<TConvertExecuteUIPackage> NewExecuteUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TConvertSessionExecuteController> NewExcuteController(const TConvertTypeOptions& options);
    std::unique_ptr<TItemMapUIPackage> NewItemMapUIPackage(const TConvertTypeOptions& options);
    virtual std::unique_ptr<TItemMapController> NewItemMapController(const TConvertTypeOptions& options);
    // By the destination type only.
    std::unique_ptr<TPartUIPackage> NewPreviewUIPackage(const TConvertTypeOptions& options);
    virtual std::unique_ptr<TPreviewController> NewPreviewController(const TConvertTypeOptions& options);
    std::unique_ptr<TPartUIPackage> NewFieldMapUIPackage(const TConvertTypeOptions& options);

    std::unique_ptr<TConvertUIPackage> NewUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TConvertSessionViewConfiguration> NewViewConfiguration(TConvertSession& session,
                                                                           TConvertUIPackage& package);
    // The wizard of the options' shape, built (its pages, session, packages
    // and controllers) through the global factories.
    static std::unique_ptr<TConvertWizard> NewWizard(TConvertTypeOptions& options);

    TConvertSessionObjectFactory& Objects;  // the engine's factory; not owned

protected:
    template <class T>
    static std::unique_ptr<T> CreateRegistered(const std::string& className) {
        return TRttiUtil::CreateAs<T>(TConvertSessionObjectFactory::GetQualifiedClassName(className));
    }
};

// The window's factory, set by the windowed road (and by tests).
extern TConvertSessionUIFactory* GlobalSessionUIFactory;
// Raises when none is set.
TConvertSessionUIFactory& SessionUIFactory();

}  // namespace qm
