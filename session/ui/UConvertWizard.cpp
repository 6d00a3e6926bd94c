/*
 * Runs a conversion as a chain of application-modal pages that edit one session. AfterConstruction
 * makes the pages, packages and session first, because the view configuration joins them and the
 * page handlers work through it. The OnNext handlers check or save a page's part and go on through
 * MoveTo, while one local event loop spans the chain until a page closes. SummaryNext starts the
 * run, whose end comes back through RunFinished. The wizard shapes supply the source pages, the
 * step names and the bindings.
 */
#include "session/ui/UConvertWizard.h"

#include <QAbstractItemView>
#include <QEventLoop>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "foundation/Exception.h"
#include "foundation/UConvertTypes.h"
#include "foundation/ULog.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UItemMapDlg.h"
#include "session/ui/UOpenUrlDlg.h"
#include "session/ui/UNItemSourceSetController.h"
#include "session/ui/UNItemSourceSetUIPackage.h"
#include "session/ui/UPageReads.h"

namespace qm {

TConvertWizard::~TConvertWizard() {
    // Controllers first: the packages, the session and the pages outlive them.
    // A run under way is stopped and waited for there, the execute controller's
    // first act.
    ViewConfiguration.reset();
    UIPackage.reset();
    Session.reset();
    Pages.clear();
    // Cleared only while it still points at this wizard's options, so a value set since by another
    // wizard is kept.
    if (CurrentConvertTypeOptions == ConvertTypeOptions) CurrentConvertTypeOptions = nullptr;
}

// Calls virtual methods of the concrete shape, which a base constructor could not reach; Create
// therefore runs it once the object is complete.
void TConvertWizard::AfterConstruction() {
    CurrentConvertTypeOptions = ConvertTypeOptions;
    TConvertSessionUIFactory& factory = SessionUIFactory();
    CreatePages();
    UIPackage = factory.NewUIPackage(*ConvertTypeOptions);
    AfterCreateUIPackage();
    BindPages();
    Session = factory.Objects.NewSession(ConvertTypeOptions->Clone());
    AfterCreateSession();
    ViewConfiguration = factory.NewViewConfiguration(*Session, *UIPackage);
    ViewConfiguration->ExecuteController->OnRunFinished = [this](bool) { RunGuarded([this] { RunFinished(); }); };
    TConvertSessionSaveLoadAgent& agent = *ViewConfiguration->SaveLoadAgent;
    agent.OnLoading = [this](bool loading) { ShowSessionLoading(loading); };
    agent.OnLoaded = [this](std::exception_ptr failure) { SessionLoaded(failure); };
    Steps.Clear();
    FillSteps();
    // A page's index in Pages is its step number, so FillSteps must name the steps in the order
    // the pages were added. In a one-to-one wizard without a URL page, the summary page has index
    // 2 and gets the third name.
    for (std::size_t i = 0; i < Pages.size(); ++i) TWizardDlg::SetSteps(Pages[i].get(), Steps, static_cast<int>(i));
}

// The order of the AddPage calls is the order of the chain: PageBack and the step numbers both go
// by the index in Pages.
void TConvertWizard::CreatePages() {
    TConvertSessionUIFactory& factory = SessionUIFactory();
    const TConvertTypeOptions& options = *ConvertTypeOptions;
    CreateSourcePages();
    DestPage = AddPage(factory.NewDlg(options.DestType, options.IsNToN() ? "DestSet" : "Dest"));
    CreateMapPage();
    SummaryPage = TRttiUtil::CastTo<TWizardDlg, TSummaryDlg>(AddPage(factory.NewDlg(options.DestType, "Summary")));
    // The convert page goes by the source type, the summary by the destination.
    ConvertPage = TRttiUtil::CastTo<TWizardDlg, TConvertDlg>(AddPage(factory.NewDlg(options.SourceType, "Convert")));

    // DestNext is virtual, so in a set-to-set wizard this same handler leads to the map page.
    DestPage->OnNext = [this](TWizardDlg* page) { DestNext(page); };
    SummaryPage->OnNext = [this](TWizardDlg* page) { SummaryNext(page); };
    for (const auto& page : Pages) {
        page->OnBack = [this](TWizardDlg* p) { PageBack(p); };
        page->OnClose = [this](TWizardDlg* p, TCloseAction& action) { PageClose(p, action); };
    }
    // Every move waits for the pages of a session just opened: until they are loaded a page
    // would save what it does not show yet.
    for (const auto& page : Pages) {
        // Wraps the handlers as they are at this moment. CreateSourcePages and CreateMapPage must
        // have set theirs by now, as one assigned later would replace the wrapper and skip the
        // wait.
        for (TWizardDlg::TPageEvent* event : {&page->OnBack, &page->OnNext}) {
            // An event without a handler stays empty, since a wrapper around it would have nothing
            // to call.
            if (!*event) continue;
            *event = [this, handler = std::move(*event)](TWizardDlg* p) {
                if (!WaitingForSession()) handler(p);
            };
        }
    }
    // ViewConfiguration does not exist yet when these handlers are set; they look it up through
    // this when they are called.
    ConvertPage->OnStop = [this](QObject*) { ViewConfiguration->Stop(); };
    ConvertPage->OnSaveConfig = [this](QObject*) { ViewConfiguration->SaveConfig(); };
    ConvertPage->OnCanClose = [this](QObject*, bool& canClose) { canClose = ViewConfiguration->SaveOnClose(); };
    ConvertPage->OnView = [this](QObject* sender) { ViewConfiguration->ViewResult(sender); };
}

// The returned pointer stays valid while Pages grows, because the vector moves the owning pointers
// and not the pages.
TWizardDlg* TConvertWizard::AddPage(std::unique_ptr<TWizardDlg> page) {
    page->setWindowModality(Qt::ApplicationModal);
    Pages.push_back(std::move(page));
    return Pages.back().get();
}

void TConvertWizard::ShowPage(TWizardDlg* page) {
    page->show();
    page->raise();
    page->activateWindow();
    UUIUtil::FocusFirstInput(page);
}

// The next page takes the place and the size the user gave the last one.
void TConvertWizard::MoveTo(TWizardDlg* current, TWizardDlg* next) {
    if (current->isVisible()) next->setGeometry(current->geometry());
    ShowPage(next);
    // Hidden only after next is shown, so a wizard window stays on screen. Unlike close(), hide()
    // sends no close event, so a move between pages does not reach PageClose.
    current->hide();
}

// The result is that of the page passed in, even when the user closed the wizard from a later one.
int TConvertWizard::RunModal(TWizardDlg* page) {
    ShowPage(page);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local, so its pointer must not outlast it; CloseAll and PageClose test loop_
    // before they call quit.
    loop_ = nullptr;
    return page->result();
}

int TConvertWizard::Execute() { return RunModal(Pages.front().get()); }

void TConvertWizard::LoadSessionFile(const std::string& fileName) {
    TLog::Global().Debug("Load session file: " + fileName);
    loadFailure_ = nullptr;
    ViewConfiguration->LoadSession(fileName);
    // Blocks until the wizard closes. SessionLoaded may store a failure in the meantime, which is
    // why it is looked at only afterwards.
    OpenLoadedSession();
    // A session whose source could not be read closed the wizard: reported as when it failed
    // before the wizard opened.
    if (loadFailure_) std::rethrow_exception(std::exchange(loadFailure_, nullptr));
}

// The null test covers the times when pages exist without a view configuration: during
// AfterConstruction and late in the destructor.
bool TConvertWizard::SessionLoading() const {
    return ViewConfiguration && ViewConfiguration->SaveLoadAgent->Loading();
}

void TConvertWizard::StopSessionLoad() {
    if (ViewConfiguration) ViewConfiguration->SaveLoadAgent->StopLoad();
}

// Shows a message when it answers true; ask SessionLoading when only the state is wanted.
bool TConvertWizard::WaitingForSession() const {
    if (!SessionLoading()) return false;
    Dialogs().ShowMessage("The source file is still being read. Please wait.");
    return true;
}

// Only each page's work area is disabled, not its window. Moves are held back by the wrappers from
// CreatePages, and closing still goes through PageClose.
void TConvertWizard::ShowSessionLoading(bool loading) {
    for (const auto& page : Pages) {
        UPageReads::SetReading(page.get(), loading);
        page->WorkArea()->setEnabled(!loading);
    }
}

// A failure is stored rather than thrown, because LoadSessionFile is still inside its event loop.
// Closing the pages lets that call return and raise it to its caller.
void TConvertWizard::SessionLoaded(std::exception_ptr failure) {
    if (!failure) return;
    loadFailure_ = failure;
    CloseAll();
}

void TConvertWizard::CloseAll() {
    for (const auto& page : Pages)
        if (page->isVisible()) page->close();
    // Ends the loop even when no page was visible to close.
    if (loop_) loop_->quit();
}

void TConvertWizard::OpenLoadedSession() {
    SummaryPage->SetSession(Session.get());
    RunModal(SummaryPage);
}

// The search starts at index 1, as the first page has none before it. In a set wizard over files,
// the destination page at index 2 goes back to the first-file page at index 1. Nothing is
// validated or saved on the way.
void TConvertWizard::PageBack(TWizardDlg* page) {
    for (std::size_t i = 1; i < Pages.size(); ++i)
        if (Pages[i].get() == page) return MoveTo(page, Pages[i - 1].get());
}

void TConvertWizard::StopAndClose() {
    // The run is stopped and waited for before the pages are closed, so they do not close under a
    // running conversion.
    TConvertSessionExecuteController& run = *ViewConfiguration->ExecuteController;
    if (run.IsRunning()) {
        run.Stop();
        run.WaitForRun();
    }
    StopSessionLoad();
    CloseAll();
}

// Each close() below sends a close event, to hidden pages too, and so comes back into this method.
// Closing makes those nested calls return at once; without it the pages would go on closing one
// another.
void TConvertWizard::PageClose(TWizardDlg* page, TCloseAction&) {
    if (Closing) return;
    // A session still being read is given up with the wizard.
    StopSessionLoad();
    Closing = true;
    for (const auto& other : Pages)
        if (other.get() != page) other->close();
    Closing = false;
    if (loop_) loop_->quit();
}

// The item map package is not bound here, as only the shape with a map page has a place for it.
// With withPreview false the preview package stays unbound.
void TConvertWizard::BindTargetPages(bool withPreview) {
    UIPackage->DestAreaPackage->BindControls(DestPage);
    UIPackage->FieldMapPackage->BindControls(DestPage);
    UIPackage->RowsSelectPackage->BindControls(SummaryPage);
    UIPackage->MiscPackage->BindControls(SummaryPage);
    if (withPreview) UIPackage->PreviewPackage->BindControls(SummaryPage);
    UIPackage->ExecutePackage->BindControls(ConvertPage);
}

void TConvertWizard::SourceItemNext(TWizardDlg* page) {
    if (ViewConfiguration->SourceSetController->ValidateAll()) MoveTo(page, DestPage);
}

bool TConvertWizard::SaveDestination() {
    // The test stops at the first failure, so the field map is not validated while the destination
    // is still wrong.
    if (!ViewConfiguration->DestSetController->ValidateAll() || !ViewConfiguration->FieldMapController->ValidateAll())
        return false;
    ViewConfiguration->FieldMapController->SaveAllAndNotify();
    return true;
}

void TConvertWizard::ShowSummary(TWizardDlg* page) {
    // Set on each visit, so the summary describes the session as the earlier pages have left it.
    SummaryPage->SetSession(Session.get());
    MoveTo(page, SummaryPage);
}

void TConvertWizard::DestNext(TWizardDlg* page) {
    if (SaveDestination()) ShowSummary(page);
}

void TConvertWizard::SummaryNext(TWizardDlg* page) {
    // A session just opened may still be reading its source file: the run would share its document.
    if (std::any_of(Pages.begin(), Pages.end(), [](const auto& p) { return UPageReads::Reading(p.get()); })) {
        Dialogs().ShowMessage("The source file is still being read. Please wait.");
        return;
    }
    MoveTo(page, ConvertPage);
    RunConvert();
}

// Each outcome leads to RunFinished: an exception, Run answering false, or OnRunFinished later
// when it answered true. If SaveAll throws, AfterRun is called without a BeforeRun ahead of it.
void TConvertWizard::RunConvert() {
    bool started = false;
    try {
        ViewConfiguration->SaveAll();
        // Comes before Run, so that a run that ends quickly cannot have its AfterRun undone by a
        // late BeforeRun.
        ConvertPage->BeforeRun();
        started = ViewConfiguration->Run();
    } catch (...) {
        RunFinished();
        throw;
    }
    // A run under way ends in RunFinished.
    if (!started) RunFinished();
}

void TConvertWizard::RunFinished() {
    ConvertPage->AfterRun();
    ViewConfiguration->ItemMapController->AfterRun();
}

// --- T1To1Wizard

void T1To1Wizard::CreateSourcePages() {
    if (ConvertTypeOptions->SourceStoreType == "Url") {
        auto url = std::make_unique<TOpenUrlDlg>();
        url->SourceType = ConvertTypeOptions->SourceType;
        // Kept with its concrete type before ownership moves to Pages, since AddPage returns only
        // the base type. A null UrlPage later tells the other methods that the chain starts at the
        // source page.
        UrlPage = url.get();
        AddPage(std::move(url));
        TWizardDlg::HideBackButton(UrlPage);
        UrlPage->OnNext = [this](TWizardDlg* page) { UrlNext(page); };
    }
    SourcePage = AddPage(SessionUIFactory().NewDlg(ConvertTypeOptions->SourceType, "Source"));
    SourcePage->OnNext = [this](TWizardDlg* page) { SourceNext(page); };
    if (!UrlPage) TWizardDlg::HideBackButton(SourcePage);
}

void T1To1Wizard::FillSteps() {
    if (UrlPage) {
        Steps.SetValue("Url", "Open Url");
        Steps.SetValue("Source", "Config Source");
    } else {
        Steps.SetValue("Source", "Open Source");
    }
    Steps.SetValue("Target", "Set Target");
    Steps.SetValue("Summary", "Summary");
    Steps.SetValue("Convert", "Convert Data");
}

void T1To1Wizard::BindPages() {
    UIPackage->SourceAreaPackage->BindControls(SourcePage);
    BindTargetPages(true);
}

void T1To1Wizard::SourceNext(TWizardDlg* page) { SourceItemNext(page); }

void T1To1Wizard::UrlNext(TWizardDlg* page) {
    // The lambda may run later, after a download, and until then the URL page stays in place.
    UrlPage->CheckReady([this, page] {
        MoveTo(page, SourcePage);
        ViewConfiguration->SourceSetController->SetSourceItem(UrlPage->GetFileName());
        // OpenLoadedSession reads this property back to fill the URL page.
        Session->SourceSetOptions->ItemSourceOptions->SetProperty("Url", UrlPage->GetUrl());
    });
}

void T1To1Wizard::OpenLoadedSession() {
    if (!UrlPage) return TConvertWizard::OpenLoadedSession();
    TSourceOptions& source = *Session->SourceSetOptions->ItemSourceOptions;
    UrlPage->SetUrl(source.GetProperty("Url"));
    UrlPage->SetFileName(source.GetProperty("DataFile"));
    // The summary page needs no session yet, because the user reaches it through ShowSummary.
    RunModal(UrlPage);
}


// --- TNTo1Wizard

void TNTo1Wizard::CreateSourcePages() {
    TConvertSessionUIFactory& factory = SessionUIFactory();
    const std::string& type = ConvertTypeOptions->SourceType;
    SourceSetPage = AddPage(factory.NewDlg(type, "SourceSet"));
    SourceSetPage->OnNext = [this](TWizardDlg* page) { SourceSetNext(page); };
    // The first page has no way back.
    TWizardDlg::HideBackButton(SourceSetPage);
    // The set suffix is taken off so that the test goes by the type of a single item. FillSteps
    // uses the same flag, which keeps names and pages equal in number.
    HasFirstPage = TConvertSessionObjectFactory::IsFileSourceType(UConvertTypes::StripSetSuffix(type));
    if (!HasFirstPage) return;
    FirstPage = AddPage(factory.NewDlg(type, "SourceFirst"));
    FirstPage->OnNext = [this](TWizardDlg* page) { FirstNext(page); };
}

void TNTo1Wizard::FillSteps() {
    Steps.SetValue("Open Source", "Open Source Set");
    if (HasFirstPage) Steps.SetValue("Source Config", "Config Source");
    Steps.SetValue("Target", "Set Target");
    Steps.SetValue("Summary", "Summary");
    Steps.SetValue("Convert", "Convert Data");
}

// The source package of a set has two halves: the choice of the set goes to the set page, the
// settings of the source to the first-file page. The second half is skipped when either the page
// or its package is absent.
void TNTo1Wizard::BindSourcePages() {
    auto* source = CastPartPackage<TNItemSourceSetUIPackage>(UIPackage->SourceAreaPackage.get());
    source->ChoicePackage->BindControls(SourceSetPage);
    if (FirstPage && source->SourcePackage) source->SourcePackage->BindControls(FirstPage);
}

void TNTo1Wizard::BindPages() {
    BindSourcePages();
    BindTargetPages(true);
}

// TNToNWizard overrides this with an empty body, so the flag is not set for a set-to-set
// conversion.
void TNTo1Wizard::AfterCreateSession() { Session->DestSetOptions->ItemDestOptions->IsNTo1 = true; }

void TNTo1Wizard::SourceSetNext(TWizardDlg* page) {
    auto* controller = TRttiUtil::CastTo<TSourceSetController, TNItemSourceSetController>(
        ViewConfiguration->SourceSetController);
    controller->SaveSetChoice();
    if (!controller->ValidateAll()) return;
    // Item 0 is selected before the save and notify, so listeners are told when the first item is
    // already the selected one.
    Session->SourceSetOptions->SelectItem(0);
    controller->SaveAllAndNotify();
    MoveTo(page, FirstPage ? FirstPage : DestPage);
}

void TNTo1Wizard::FirstNext(TWizardDlg* page) { SourceItemNext(page); }

void TNTo1Wizard::OpenLoadedSession() {
    if (Session->SourceSetOptions->GetItemCount() > 0) return TConvertWizard::OpenLoadedSession();
    RunModal(SourceSetPage);
}


// --- TNToNWizard

void TNToNWizard::CreateMapPage() {
    MapPage = AddPage(std::make_unique<TItemMapDlg>());
    MapPage->OnNext = [this](TWizardDlg* page) { MapNext(page); };
}

// With a first-file page there are six names for six pages: set 0, first file 1, destination 2,
// map 3, summary 4, convert 5. Without it the later ones each move down by one.
void TNToNWizard::FillSteps() {
    Steps.SetValue("Open Source", "Open Source Set");
    if (HasFirstPage) Steps.SetValue("Config Source", "Config Source Set");
    Steps.SetValue("Target", "Set Target Set");
    Steps.SetValue("Map", "Map Items");
    Steps.SetValue("Summary", "Summary");
    Steps.SetValue("Convert", "Convert Data");
}

void TNToNWizard::BindPages() {
    BindSourcePages();
    BindTargetPages(false);
    UIPackage->ItemMapPackage->BindControls(MapPage);
}

// Runs before BindPages, when the execute package is not yet bound to the convert page.
void TNToNWizard::AfterCreateUIPackage() { UIPackage->ExecutePackage->SetViewCaption(); }

void TNToNWizard::DestNext(TWizardDlg* page) {
    if (SaveDestination()) MoveTo(page, MapPage);
}

void TNToNWizard::MapNext(TWizardDlg* page) {
    if (ViewConfiguration->ItemMapController->ValidateAll()) ShowSummary(page);
}

}  // namespace qm
