#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertDlg.h"
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertUIPackage.h"
#include "session/ui/USummaryDlg.h"

class QEventLoop;

namespace qm {

class TOpenUrlDlg;

// The window's road to a conversion: a chain of pages that edit one session,
// ending in the convert page that runs it. The pages are application-modal
// windows, shown and hidden as the user moves along the chain; Execute runs
// one local event loop that ends when any page closes, which closes them all.
//
// Make one with Create<TShape>(options): the shapes supply the source pages,
// the steps and the binding of the packages to the pages.
class TConvertWizard : public TObject {
    QM_CLASS(TConvertWizard)
public:
    // options: the task's convert type; not owned, they must outlive the wizard.
    explicit TConvertWizard(TConvertTypeOptions& options) : ConvertTypeOptions(&options) {}
    ~TConvertWizard() override;

    template <class T>
    static std::unique_ptr<T> Create(TConvertTypeOptions& options) {
        auto wizard = std::make_unique<T>(options);
        wizard->AfterConstruction();
        return wizard;
    }
    // The pages, the packages bound to them, the session and the controllers.
    void AfterConstruction();

    // Shows the first page and returns when the wizard has closed.
    int Execute();
    // Loads the session file into the session and the pages, then opens it
    // (at the summary page) until the wizard closes. The source file is read in the
    // background meanwhile: the pages show that they wait, and no move between them is made
    // until they are loaded. When the source cannot be read the wizard closes and the error
    // is raised here.
    void LoadSessionFile(const std::string& fileName);
    // The pages of the session just opened wait for its source file.
    bool SessionLoading() const;

    virtual void CreateSourcePages() = 0;
    // Only a wizard into a set of items has a map page.
    virtual void CreateMapPage() {}
    virtual void FillSteps() = 0;
    virtual void BindPages() = 0;
    virtual void AfterCreateSession() {}
    virtual void AfterCreateUIPackage() {}
    // The destination and the field map saved, on to the summary page.
    virtual void DestNext(TWizardDlg* page);
    // The summary page, modally.
    virtual void OpenLoadedSession();

    // Shows the page before this one.
    void PageBack(TWizardDlg* page);
    // Closing one page closes them all and ends the wizard's loop.
    void PageClose(TWizardDlg* page, TCloseAction& action);
    // Stops a run under way and waits for it, then closes every page: the
    // wizard's loop ends. For a main window that closes.
    void StopAndClose();
    // The convert page, and the run.
    void SummaryNext(TWizardDlg* page);
    // Saves every page into the session and starts the run on its worker;
    // the convert page gets its buttons back when the run has ended, or at
    // once when it did not start.
    void RunConvert();
    // The convert page's buttons back, the item map told.
    void RunFinished();

    bool Closing = false;
    TConvertTypeOptions* ConvertTypeOptions;  // not owned
    std::unique_ptr<TConvertSession> Session;
    std::unique_ptr<TConvertUIPackage> UIPackage;
    std::unique_ptr<TConvertSessionViewConfiguration> ViewConfiguration;
    TStringList Steps;  // name=comment, one per page
    TWizardDlg* DestPage = nullptr;
    TSummaryDlg* SummaryPage = nullptr;
    TConvertDlg* ConvertPage = nullptr;
    std::vector<std::unique_ptr<TWizardDlg>> Pages;  // in the order of the chain

protected:
    // Appends a page to the chain.
    TWizardDlg* AddPage(std::unique_ptr<TWizardDlg> page);
    static void ShowPage(TWizardDlg* page);
    // Shows the page and turns the wizard's loop until a page closes.
    int RunModal(TWizardDlg* page);
    // Shows next, hides current.
    static void MoveTo(TWizardDlg* current, TWizardDlg* next);
    // The destination and field map packages to the destination page, the
    // run options (and the preview) to the summary page, the run to the
    // convert page.
    void BindTargetPages(bool withPreview);
    // From a page of the source item to the destination page, when the
    // source parts validate.
    void SourceItemNext(TWizardDlg* page);
    // The destination and the field map validate, then save and tell their
    // listeners; false leaves the page as it is.
    bool SaveDestination();
    // The summary page with the session's description, in place of page.
    void ShowSummary(TWizardDlg* page);

private:
    void CreatePages();
    // While the session loads: says so, and true.
    bool WaitingForSession() const;
    // Stops the session's read under way and waits for it.
    void StopSessionLoad();
    void ShowSessionLoading(bool loading);
    void SessionLoaded(std::exception_ptr failure);
    // Closes every page: the wizard's loop ends.
    void CloseAll();
    QEventLoop* loop_ = nullptr;
    std::exception_ptr loadFailure_;  // what LoadSessionFile raises once the wizard has closed
};

// A wizard whose source is one item: source page, destination, summary, convert.
class T1To1Wizard : public TConvertWizard {
    QM_CLASS(T1To1Wizard)
public:
    using TConvertWizard::TConvertWizard;

    // A source at a URL has the download page first.
    void CreateSourcePages() override;
    void FillSteps() override;
    void BindPages() override;
    // With a URL page: its URL and file name from the session, and it first.
    void OpenLoadedSession() override;
    // On when the source page's parts validate.
    void SourceNext(TWizardDlg* page);
    // On when the download is complete (after the one it may start); the
    // file becomes the source item.
    void UrlNext(TWizardDlg* page);

    TOpenUrlDlg* UrlPage = nullptr;
    TWizardDlg* SourcePage = nullptr;
};

// A wizard whose source is a set (a folder of files, a schema of tables)
// into one destination: the set page, for files the first-file page, then
// destination, summary, convert.
class TNTo1Wizard : public TConvertWizard {
    QM_CLASS(TNTo1Wizard)
public:
    using TConvertWizard::TConvertWizard;

    void CreateSourcePages() override;
    void FillSteps() override;
    void BindPages() override;
    // The destination options learn that items come one after the other.
    void AfterCreateSession() override;
    // The chosen set is saved first, so the items follow it; then item 0.
    void SourceSetNext(TWizardDlg* page);
    void FirstNext(TWizardDlg* page);
    // A loaded set that lists no items opens where they are chosen, else at the summary.
    void OpenLoadedSession() override;

    bool HasFirstPage = false;
    TWizardDlg* SourceSetPage = nullptr;
    TWizardDlg* FirstPage = nullptr;

protected:
    void BindSourcePages();
};

// A wizard from a set into a set (tables into files of a folder): as N-to-1,
// with the destination set page and the item map page after it.
class TNToNWizard : public TNTo1Wizard {
    QM_CLASS(TNToNWizard)
public:
    using TNTo1Wizard::TNTo1Wizard;

    void CreateMapPage() override;
    void FillSteps() override;
    void BindPages() override;
    void AfterCreateSession() override {}
    // The convert page's "btnView" reads "View Last".
    void AfterCreateUIPackage() override;
    // The destination and the field map saved, on to the map page.
    void DestNext(TWizardDlg* page) override;
    // On when the item map validates.
    void MapNext(TWizardDlg* page);

    TWizardDlg* MapPage = nullptr;
};

}  // namespace qm
