/*
 * Joins a session's models, a package's displays and the controllers between them. Construction
 * goes in four steps: the controllers are created and owned, listed with the form mapper, given
 * their models and then their packages. After that, changes arrive through the OnChange callbacks
 * of the source set, destination set and field map, and are passed on to the controllers that
 * depend on them.
 */
#include "session/ui/UConvertSessionViewConfiguration.h"

#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UNItemConvertExecuteUIPackage.h"

namespace qm {

// The session and the package are kept by address, so both must outlive this object; the
// destructor may still wait for a read that uses the session.
TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& package)
    : FormMapper(std::make_unique<TConvertSessionFormMapper>()),
      Session(&session),
      UIPackage(&package),
      SaveLoadAgent(std::make_unique<TConvertSessionSaveLoadAgent>()) {
    // The agent only borrows the mapper, which is declared before it and is therefore destroyed
    // after it.
    SaveLoadAgent->FormMapper = FormMapper.get();
    // Has to come first: the other three steps use the list and the pointers it fills.
    CreateControllers();
    RegisterControllers();
    BindModels();
    BindUIPackages();
}

// The wait cannot be left to the agent's own destructor: Controllers is declared after the agent,
// so the controllers would already be gone by then.
TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() {
    // A session's source still being read uses the session: it ends before the controllers go.
    SaveLoadAgent->StopLoad();
}

void TConvertSessionViewConfiguration::CreateControllers() {
    TConvertSessionUIFactory& factory = SessionUIFactory();
    const TConvertTypeOptions& options = *Session->ConvertTypeOptions;
    // Own moves the controller into Controllers and returns a typed pointer to it. The order of
    // these calls is also the order in which the form mapper loads, saves and validates.
    SourceSetController = Own(factory.NewSourceSetController(options));
    SourceSetController->OnChange = [this](QObject* sender) { SourceSetChanged(sender); };
    DestSetController = Own(factory.NewDestSetController(options));
    DestSetController->OnChange = [this](QObject* sender) { DestSetChanged(sender); };
    ItemMapController = Own(factory.NewItemMapController(options));
    FieldMapController = Own(factory.NewFieldMapController(options));
    FieldMapController->OnChange = [this](QObject* sender) { FieldMapChanged(sender); };
    PreviewController = Own(factory.NewPreviewController(options));
    RowsSelectController = Own(std::make_unique<TConvertRowsSelectController>());
    ExecuteController = Own(factory.NewExcuteController(options));
    MiscController = Own(std::make_unique<TConvertMiscController>());
}

void TConvertSessionViewConfiguration::RegisterControllers() {
    for (const auto& controller : Controllers) FormMapper->AddController(controller.get());
}

void TConvertSessionViewConfiguration::BindModels() {
    SaveLoadAgent->Session = Session;
    TSourceSetOptions* sourceSet = Session->SourceSetOptions;
    TDestSetOptions* destSet = Session->DestSetOptions;
    SourceSetController->SetModel(sourceSet);
    DestSetController->SetModel(destSet);
    DestSetController->SetSourceSetOptions(sourceSet);
    ItemMapController->SetModel(Session->ItemMapOptions);
    // The field map and the preview work on the item options inside the sets. The pointers are
    // taken once, so replacing such an object would mean setting them again.
    FieldMapController->SetSourceOptions(sourceSet->ItemSourceOptions.get());
    FieldMapController->SetDestOptions(destSet->ItemDestOptions.get());
    PreviewController->SetSourceOptions(sourceSet->ItemSourceOptions.get());
    PreviewController->SetDestOptions(destSet->ItemDestOptions.get());
    RowsSelectController->SetModel(Session->RowsSelectOptions);
    ExecuteController->SetSession(Session);
    MiscController->SetModel(Session->MiscOptions);
}

void TConvertSessionViewConfiguration::BindUIPackages() {
    SourceSetController->SetUIPackage(UIPackage->SourceAreaPackage.get());
    DestSetController->SetUIPackage(UIPackage->DestAreaPackage.get());
    ItemMapController->SetUIPackage(UIPackage->ItemMapPackage.get());
    FieldMapController->SetUIPackage(UIPackage->FieldMapPackage.get());
    PreviewController->SetUIPackage(UIPackage->PreviewPackage.get());
    RowsSelectController->SetUIPackage(UIPackage->RowsSelectPackage.get());
    // In one-to-one the cast gives null and the step is skipped. Otherwise the grid borrows the
    // item map's configuration, and has it before the execute controller receives the package.
    if (auto* execute = dynamic_cast<TNItemConvertExecuteUIPackage*>(UIPackage->ExecutePackage.get()))
        execute->GridPackage->ColumnConfig = UIPackage->ItemMapPackage->ColumnConfig.get();
    ExecuteController->SetUIPackage(UIPackage->ExecutePackage.get());
    MiscController->SetUIPackage(UIPackage->MiscPackage.get());
}

void TConvertSessionViewConfiguration::SourceSetChanged(QObject* sender) {
    DestSetController->SourceSetChanged(sender);
    ItemMapController->SourceSetChanged();
    FieldMapController->SourceSetChanged();
    PreviewController->SourceSetChanged();
}

// The preview is not told here; in this class it hears only of source set and field map changes.
void TConvertSessionViewConfiguration::DestSetChanged(QObject* sender) {
    ItemMapController->DestSetChanged(sender);
    FieldMapController->DestSetChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged(QObject* sender) { PreviewController->FieldMapChanged(sender); }

}  // namespace qm
