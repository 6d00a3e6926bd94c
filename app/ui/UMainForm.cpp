/*
 * Runs the main window: it builds the tool bar, ties the actions to handlers and owns the parts
 * behind the schema tree, the SQL windows and the wizards. Logging on enables the database actions
 * and hands the connection's objects to the tree; logging off undoes this and closes the SQL
 * windows. Load, unload and session commands fill a TConvertTypeOptions and pass it to
 * StartWizard, which asks ConnectionFree before it calls RunWizard. The constructor also installs
 * hooks outside the window that capture it, so the destructor has to clear them.
 */
#include "app/ui/UMainForm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QPointer>
#include <QStyle>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "app/ui/UConnectionGuard.h"
#include "app/ui/UDBFacade.h"
#include "app/ui/UDBObjectView.h"
#include "app/ui/UDBTransferFormManager.h"
#include "app/ui/UDialogFactory.h"
#include "app/ui/UQuillmoorOptionDlg.h"
#include "app/ui/USelectFileTypeDlg.h"
#include "app/ui/USqlForm.h"
#include "app/ui/USupportInfoDlg.h"
#include "app/ui/UWorkspace.h"
#include "app/UDBTransferApp.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "formats/ui/UTableDestController.h"
#include "foundation/UApp.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "session/UBatchFileCreator.h"
#include "session/UConvertApp.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/USqlWindowHook.h"
#include "ui_UMainForm.h"

namespace qm {

namespace {

// Object names that SetDBActionsEnabled looks up through Action. Each must match an action of the
// window exactly, because the pointer found is used without a null check. actLogon is left out as
// it switches the opposite way.
const char* const kDBActions[] = {
    "actLogoff",          "actFileToTable",        "actFilesToTable",        "actTableToFile",
    "actQueryToFile",     "actTablesToFile",       "actTablesToFiles",       "actFileToTableSession",
    "actFilesToTableSession", "actTableToFileSession", "actQueryToFileSession", "actTablesToFileSession",
    "actTablesToFilesSession", "actOpenSql",        "actQuery",               "actCreateBatchFile",
    "mniTaskList"};

// [Web] of config.ini; empty when the file or the key is missing.
std::string WebSetting(const char* key) {
    const std::string config = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    // The error_code overload does not throw on a path that cannot be examined; such a file counts
    // as missing.
    if (!std::filesystem::exists(config, ec)) return {};
    return UStringUtil::Trim(TMyIniFile(config).ReadString("Web", key, ""));
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainForm>()) {
    ui->setupUi(this);
    // The menus from the keyboard: F10 opens the File menu; Alt and a menu's letter open that
    // menu (its mnemonic, which the SQL editor leaves to the window).
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (ui->MainMenu1->isVisible()) ui->MainMenu1->setActiveAction(ui->File1->menuAction());
    });
    ui->Splitter2->setSizes({233, 719});
    // Gives the right pane the extra width when the window grows, so the tree does not spread with
    // it.
    ui->Splitter2->setStretchFactor(1, 1);
    // Has to come before SetControls, which receives pmTree, and before BindActions, which
    // connects tbTaskList; both are created in here.
    CreateToolBar();
    // FormCreate.
    DialogFactory = std::make_unique<TDialogFactory>(*this);
    DBObject = SourceDBObject;
    DBFacade = std::make_unique<TDBFacade>();
    DBFacade->SetDBObject(DBObject);
    FormManager = std::make_unique<TDBTransferFormManager>(this, ui->mdiArea, ui->pgcChild);
    Workspace = std::make_unique<TWorkspace>(FormManager.get());
    SchemaView = std::make_unique<TDBObjectView>();
    SchemaView->SetControls(ui->tvDB, ui->lblSchema, ui->cbbSchema, pmTree);
    SchemaView->OnViewTableData = [this] { actViewTableDataExecute(); };
    SelectSourceDlg = std::make_unique<TSelectSourceFileTypeDlg>();
    SelectDestDlg = std::make_unique<TSelectDestFileTypeDlg>();
    RunWizard = [this](TConvertTypeOptions& options, const std::string& sessionFile) {
        const std::unique_ptr<TConvertWizard> wizard = TConvertSessionUIFactory::NewWizard(options);
        // The wizard runs its own event loop, during which this window may be destroyed. The
        // QPointer then turns null and the member is left alone. While the window lives,
        // ActiveWizard is cleared before the local unique_ptr deletes the wizard, so closeEvent
        // cannot reach a deleted one.
        const QPointer<TMainForm> self(this);
        ActiveWizard = wizard.get();
        try {
            if (sessionFile.empty())
                wizard->Execute();
            else
                wizard->LoadSessionFile(sessionFile);
        } catch (...) {
            // A session that failed to open: the wizard goes all the same.
            if (self) ActiveWizard = nullptr;
            throw;
        }
        if (self) ActiveWizard = nullptr;
    };
    BindActions();
    // No help document exists.
    ui->mniContents->setVisible(false);
    // Read once at start. A missing setting leaves its string empty, which disables the menu item
    // below and makes the matching click handler do nothing.
    homePage_ = WebSetting("Server");
    supportEmail_ = WebSetting("SupportEmail");
    ui->mniHomepage->setEnabled(!homePage_.empty());
    ui->mniEmail->setEnabled(!supportEmail_.empty());
    ui->ScheduledTasks1->setEnabled(TConvertFormManager::HasScheduledTasks());
    ui->mniCheckUpdate1->setEnabled(TDialogFactory::HasUpdateCheck());
    SetOpenQueryHooks([this](const std::string& sql) { OpenSourceQuery(sql); },
                      [this](const std::string& sql) { OpenDestQuery(sql); });
    // After a load the table's rows show in a SQL window of their own, modal over the wizard.
    TTableDestController::ShowTableInSqlWindow = [this](TDBObjectFactory& db, const std::string& sql) {
        TSqlForm form(this);
        // The form borrows db and lives on the stack, so db has to stay valid just until
        // ShowModalAndRun returns.
        form.SetDBObject(&db);
        form.SetSqlText(sql);
        form.ShowModalAndRun();
    };
}

TMainForm::~TMainForm() {
    // The MDI area outlives this part of the window and reports its children
    // going away: nothing of ours may answer then.
    ui->mdiArea->disconnect(this);
    SetOpenQueryHooks(nullptr, nullptr);
    TTableDestController::ShowTableInSqlWindow = nullptr;
    // Reset by hand while the widgets of ui still exist: SchemaView and FormManager were given
    // pointers to them, and the pager's destructor still walks the children of the MDI area.
    SelectSourceDlg.reset();
    SelectDestDlg.reset();
    SchemaView.reset();
    DialogFactory.reset();
    FormManager.reset();
    Workspace.reset();
    DBFacade.reset();
}

// Searches the window's descendants by object name; null when no action has that name.
QAction* TMainForm::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

void TMainForm::CreateToolBar() {
    QToolBar* bar = ui->ToolBar1;
    QStyle* style = this->style();
    ui->actLogon->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    ui->actLogoff->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
    ui->actQuery->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    // With an action, the button takes its text, icon and enabled state from it and follows later
    // changes. Without one, the caption and icon are set here, and the enabled state is left to
    // the caller.
    auto button = [&](const char* name, QAction* action, const QString& caption, QStyle::StandardPixmap icon) {
        auto* tool = new QToolButton(bar);
        tool->setObjectName(QString::fromLatin1(name));
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        if (action) {
            tool->setDefaultAction(action);
        } else {
            tool->setText(caption);
            tool->setIcon(style->standardIcon(icon));
        }
        bar->addWidget(tool);
        return tool;
    };
    tbLogOn = button("tbLogOn", ui->actLogon, {}, {});
    tbLogOff = button("tbLogOff", ui->actLogoff, {}, {});
    bar->addSeparator();
    tbLoad = button("tbLoad", nullptr, QStringLiteral("Load"), QStyle::SP_ArrowDown);
    tbLoad->setToolTip(QStringLiteral("Load Txt, Csv"));
    tbUnload = button("tbUnload", nullptr, QStringLiteral("Unload"), QStyle::SP_ArrowUp);
    tbQuery = button("tbQuery", ui->actQuery, {}, {});
    tbSession = button("tbSession", nullptr, QStringLiteral("Session"), QStyle::SP_DialogOpenButton);
    tbTaskList = button("tbTaskList", nullptr, QStringLiteral("Task List"), QStyle::SP_FileDialogListView);

    // The popup menus hold the same QAction objects as the main menu, so one handler and one
    // enabled state serve both places.
    pmLoad = new QMenu(this);
    pmLoad->setObjectName(QStringLiteral("pmLoad"));
    pmLoad->addActions({ui->actFileToTable, ui->actFilesToTable});
    pmUnload = new QMenu(this);
    pmUnload->setObjectName(QStringLiteral("pmUnload"));
    pmUnload->addActions({ui->actTableToFile, ui->actQueryToFile, ui->actTablesToFile, ui->actTablesToFiles});
    pmSession = new QMenu(this);
    pmSession->setObjectName(QStringLiteral("pmSession"));
    pmSession->addActions(ui->mniOpenSession->actions());
    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    pmTree->addActions(
        {ui->actFileToTable, ui->actFilesToTable, ui->actTableToFile, ui->actQueryToFile, ui->actTablesToFiles});
    // A click on the body drops the menu down as the arrow does.
    tbLoad->setMenu(pmLoad);
    tbLoad->setPopupMode(QToolButton::InstantPopup);
    tbUnload->setMenu(pmUnload);
    tbUnload->setPopupMode(QToolButton::InstantPopup);
    tbSession->setMenu(pmSession);
    tbSession->setPopupMode(QToolButton::InstantPopup);
    // These four have no default action whose state they could follow, so they are switched by
    // hand, here and in SetDBActionsEnabled. They start disabled until a logon.
    for (QToolButton* tool : {tbLoad, tbUnload, tbSession, tbTaskList}) tool->setEnabled(false);
}

void TMainForm::BindActions() {
    // Drops the checked flag that triggered sends, so the handlers take no argument. With this as
    // the context object, the connection ends when the window goes.
    auto on = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, Guarded([handler = std::move(handler)](bool) { handler(); }));
    };
    on(ui->FileExit1, [this] { close(); });
    on(ui->actLogon, [this] { actLogonExecute(); });
    on(ui->actLogoff, [this] { actLogoffExecute(); });
    on(ui->WindowClose1, [this] {
        // Goes through the child's closeEvent, so the form inside may refuse, and a tab is removed
        // only after an accepted close.
        if (QMdiSubWindow* child = ui->mdiArea->activeSubWindow()) child->close();
    });
    on(ui->WindowCascade1, [this] { ui->mdiArea->cascadeSubWindows(); });
    on(ui->WindowTileHorizontal1, [this] { TileChildren(Qt::Horizontal); });
    on(ui->WindowTileVertical1, [this] { TileChildren(Qt::Vertical); });
    on(ui->WindowMinimizeAll1, [this] {
        for (QMdiSubWindow* child : ui->mdiArea->subWindowList()) child->showMinimized();
    });
    on(ui->WindowArrange1, [this] { ArrangeIcons(); });
    on(ui->actFileToTable, [this] { actFileToTableExecute(); });
    on(ui->actFilesToTable, [this] { actFilesToTableExecute(); });
    on(ui->actTableToFile, [this] { RunUnloadTask("TableToSelectFile"); });
    on(ui->actQueryToFile, [this] { RunUnloadTask("QueryToSelectFile"); });
    on(ui->actTablesToFile, [this] { RunUnloadTask("TableSetToSelectFile"); });
    on(ui->actTablesToFiles, [this] { RunUnloadTask("TableSetToSelectFileSet"); });
    on(ui->actFileToTableSession, [this] {
        OpenSessionByDialog("ldr",
                            "File To Table Session (*.ldr;*.xlf)|*.ldr;*.xlf|Load txt session file (*.ldr)|*.ldr|Xls "
                            "load session file (*.xlf)|*.xlf",
                            &TMainForm::OpenFileToTableSession);
    });
    on(ui->actFilesToTableSession, [this] {
        OpenSessionByDialog("ldm", "Load From Files Session File (*.ldm)|*.ldm", &TMainForm::OpenFilesToTableSession);
    });
    on(ui->actTableToFileSession, [this] {
        OpenSessionByDialog("uld", "Unload Table Session File (*.uld)|*.uld", &TMainForm::OpenTableToFileSession);
    });
    on(ui->actTablesToFileSession, [this] {
        OpenSessionByDialog("uls", "Unload Similar Tables Session File (*.uls)|*.uls",
                            &TMainForm::OpenTablesToFileSession);
    });
    on(ui->actTablesToFilesSession, [this] {
        OpenSessionByDialog("ula", "Unload All Tables Session File (*.ula)|*.ula",
                            &TMainForm::OpenTablesToFilesSession);
    });
    on(ui->actQueryToFileSession, [this] {
        OpenSessionByDialog("ulq", "Unload Qeury Session File (*.ulq)|*.ulq", &TMainForm::OpenQueryToFileSession);
    });
    on(ui->actOpenSql, [this] { OpenSessionByDialog("sql", "Sql File (*.sql)|*.sql", &TMainForm::OpenSqlFile); });
    on(ui->actQuery, [this] { FormManager->OpenQuery(); });
    on(ui->actCreateBatchFile, [] { TDBTransferApp::GetInstance().BatchFileCreator->Execute(); });
    on(ui->actViewTableData, [this] { actViewTableDataExecute(); });
    on(ui->mniTaskList, [this] { mniTaskListClick(); });
    on(ui->ScheduledTasks1, [this] { FormManager->ShowScheduledTasks(); });
    on(ui->mniSettings, [this] { mniSettingsClick(); });
    on(ui->mniHomepage, [this] { mniHomepageClick(); });
    on(ui->mniEmail, [this] { mniEmailClick(); });
    on(ui->mniSupportInfo1, [this] { mniSupportInfo1Click(); });
    on(ui->SowLog1, [this] { FormManager->ShowLog(); });
    on(ui->OpenExceptionFile1, [this] { OpenExceptionFile1Click(); });
    on(ui->mniCheckUpdate1, [this] { DialogFactory->CheckUpdate(); });
    on(ui->mniAbout, [this] { DialogFactory->ShowAbout(); });
    connect(tbTaskList, &QToolButton::clicked, this, Guarded([this](bool) { mniTaskListClick(); }));
    connect(ui->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateWindowActions(); });
    // The list is built each time the menu is about to open, so opening, closing or renaming a
    // child needs no update of the menu.
    connect(ui->Window1, &QMenu::aboutToShow, this, [this] { FillWindowMenu(); });
}

void TMainForm::SetDBActionsEnabled(bool enabled) {
    for (const char* name : kDBActions) Action(name)->setEnabled(enabled);
    for (QToolButton* tool : {tbLoad, tbUnload, tbSession, tbTaskList}) tool->setEnabled(enabled);
    // actLogoff is among kDBActions, so logging on and logging off are never both enabled after
    // this call.
    ui->actLogon->setEnabled(!enabled);
}

void TMainForm::UpdateWindowActions() {
    const bool any = !ui->mdiArea->subWindowList().isEmpty();
    for (QAction* action : {ui->WindowClose1, ui->WindowCascade1, ui->WindowTileHorizontal1, ui->WindowTileVertical1,
                            ui->WindowMinimizeAll1, ui->WindowArrange1})
        action->setEnabled(any);
}

// The Window menu lists the children after its own items.
void TMainForm::FillWindowMenu() {
    QMenu* menu = ui->Window1;
    // actions() returns a copy of the list, so items can be removed while looping. The qmChildItem
    // property marks what an earlier call added, the separator included; the menu's fixed items
    // lack it and stay.
    for (QAction* action : menu->actions())
        if (action->property("qmChildItem").toBool()) menu->removeAction(action), action->deleteLater();
    UpdateWindowActions();
    const QList<QMdiSubWindow*> children = ui->mdiArea->subWindowList();
    if (children.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("qmChildItem", true);
    for (QMdiSubWindow* child : children) {
        // A single & in a menu text marks a mnemonic and is not shown. Doubled, the title "A&B"
        // appears as written instead of as "AB" with a shortcut letter.
        QAction* item = menu->addAction(child->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setProperty("qmChildItem", true);
        item->setCheckable(true);
        item->setChecked(child == ui->mdiArea->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, child](bool) {
            // ActivateForm counts in tabs, whose order need not match subWindowList, so the child
            // is first turned into its tab index. A child without a tab gives -1 and the click
            // does nothing.
            const int tab = FormManager->Pager->TabOfChild(child);
            if (tab >= 0) FormManager->ActivateForm(tab);
        });
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event each time a hidden window is shown again; the flag lets the first one
    // alone start FormShow.
    if (shown_) return;
    shown_ = true;
    // Once the window is on the screen, so the logon form shows over it.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormShow(); }); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A run under way is stopped and waited for; its wizard closes.
    if (ActiveWizard) ActiveWizard->StopAndClose();
    FormManager->CloseAllForms();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormShow() {
    // Triggering the action rather than calling the handler keeps its guard and does nothing if
    // the action is disabled. If there is still no connection afterwards, the start dialog is
    // skipped.
    if (!DBFacade->IsConnected()) ui->actLogon->trigger();
    if (DBFacade->IsConnected()) DialogFactory->ShowStartDialogOnce();
}

void TMainForm::actLogonExecute() {
    // Without a successful logon the actions, the tree and the title stay as they were.
    if (!DBFacade->Logon()) return;
    EnableDBActions();
    // Borrowed from DBObject, not owned. actLogoffExecute sets it back to null, so code that uses
    // it must run between the two.
    Dictionary = &DBObject->GetDictionary();
    SchemaView->SetDBObject(DBObject);
    // Measures the rows of the tree, so it has to follow SetDBObject.
    FitLeftPane();
    setWindowTitle(ToQ("Quillmoor -- " + DBFacade->GetConnectionText()));
}

void TMainForm::FitLeftPane() {
    QTreeWidget* tree = ui->tvDB;
    const QMargins margins = ui->pnlBg->layout()->contentsMargins();
    // QTreeView redeclares sizeHintForColumn as protected, while it is public in
    // QAbstractItemView, hence the cast. The call is virtual, so the tree's own version still
    // runs.
    const int longest = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
    // The scroll bar's width is counted whether or not it is showing, so that its appearance does
    // not cover the end of the longest row.
    const int content = longest + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() +
                        margins.left() + margins.right();
    const QList<int> sizes = ui->Splitter2->sizes();
    if (sizes.size() != 2) return;
    // With panes of 233 and 719 the total is 952 and the limit 476. Content 300 wide widens the
    // left pane to 300, content of 600 stops at 476, and content of 150 leaves it at 233, since
    // the pane is not shrunk to fit. A pane already wider than half is brought back to half.
    const int total = sizes[0] + sizes[1];
    // The root path and the longest name show whole; the SQL windows keep at least half.
    const int wanted = std::min(std::max(sizes[0], content), total / 2);
    if (wanted != sizes[0]) ui->Splitter2->setSizes({wanted, total - wanted});
}

void TMainForm::actLogoffExecute() {
    // A log-off that fails keeps the SQL windows; closing the connection
    // closes their result sets first (the connection tells its queries).
    if (!DBFacade->Logoff()) return;
    DisableDBActions();
    SchemaView->Clear();
    Dictionary = nullptr;
    setWindowTitle(QStringLiteral("Quillmoor -- Not Logged On"));
    FormManager->CloseAllForms();
}

namespace {
// The children that are not minimised, in the order they were opened.
QList<QMdiSubWindow*> OpenChildren(QMdiArea* area) {
    QList<QMdiSubWindow*> children;
    // Creation order, unlike stacking or activation order, does not change as the user switches
    // windows, so tiling again gives each child the same place.
    for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder))
        if (!child->isMinimized() && child->isVisible()) children.push_back(child);
    return children;
}
}  // namespace

// Horizontally: full-width bands one above the other; vertically: full-height
// columns side by side.
void TMainForm::TileChildren(Qt::Orientation orientation) {
    const QList<QMdiSubWindow*> children = OpenChildren(ui->mdiArea);
    if (children.isEmpty()) return;
    const QRect area = ui->mdiArea->viewport()->rect();
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* child = children[i];
        // A maximised child has to leave that state before setGeometry can place it, and the pager
        // opens its children maximised.
        child->showNormal();
        if (orientation == Qt::Horizontal) {
            // Both edges are computed from the full height, so rounding does not add up and the
            // bands meet without gaps. A height of 100 with 3 children gives tops 0, 33 and 66 and
            // heights 33, 33 and 34.
            const int top = area.height() * i / n;
            child->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
        } else {
            const int left = area.width() * i / n;
            child->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
        }
    }
}

// Lines the minimised children up along the bottom, left to right; the
// others stay where they are.
void TMainForm::ArrangeIcons() {
    const QRect area = ui->mdiArea->viewport()->rect();
    int left = 0;
    // QRect::bottom() is the last row inside the rectangle, so one is added: a viewport 400 high
    // gives 400, and a child 30 high is moved to 370.
    int bottom = area.bottom() + 1;
    for (QMdiSubWindow* child : ui->mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized()) continue;
        const QSize size = child->size();
        // In an area 500 wide, children 200 wide land at 0 and 200; the third would end at 600, so
        // it starts a new row above. The test left > 0 keeps a child wider than the area from
        // skipping a row that is still empty.
        if (left > 0 && left + size.width() > area.width()) {
            left = 0;
            bottom -= size.height();
        }
        child->move(left, bottom - size.height());
        left += size.width();
    }
}

// Without a DBObject there is no connection to ask about, and the answer is true.
bool TMainForm::ConnectionFree() const { return !DBObject || CheckConnectionFree(&DBObject->GetConnection()); }

void TMainForm::StartWizard(TConvertTypeOptions& options, const std::string& sessionFile) {
    // The load and unload tasks already asked before showing their dialog. The session openers
    // come here without having asked, and time passes while a dialog is open, so the question is
    // put again.
    if (!ConnectionFree()) return;
    RunWizard(options, sessionFile);
    // Reached once the wizard has finished; an exception from RunWizard skips it and goes on to
    // the caller.
    raise();
    activateWindow();
}

void TMainForm::RunLoadTask(bool oneFile) {
    if (!ConnectionFree()) return;
    // The dialog is kept and reused, so the flag is cleared first; otherwise the choice of an
    // earlier run would count after a cancel. RunUnloadTask does the same.
    SelectSourceDlg->Selected = false;
    if (oneFile)
        SelectSourceDlg->ShowSourceFrom();
    else
        SelectSourceDlg->HideSourceFrom();
    SelectSourceDlg->exec();
    if (!SelectSourceDlg->Selected) return;
    TConvertTypeOptions options;
    options.DestType = "Table";
    // A chosen type "Txt" gives SourceType "Txt" and ConvertType "TxtToTable" for one file, and
    // "TxtSet" and "TxtSetToTable" for several. The store type is taken over for one file only, as
    // the dialog hides that choice otherwise.
    options.SourceType = SelectSourceDlg->GetSourceType() + (oneFile ? "" : "Set");
    if (oneFile) options.SourceStoreType = SelectSourceDlg->GetSourceStoreType();
    options.ConvertType = options.SourceType + "ToTable";
    StartWizard(options, {});
    // The load may have created a table.
    SchemaView->Refresh();
}

void TMainForm::actFileToTableExecute() { RunLoadTask(true); }

void TMainForm::actFilesToTableExecute() { RunLoadTask(false); }

void TMainForm::RunUnloadTask(const std::string& convertType) {
    if (!ConnectionFree()) return;
    TConvertTypeOptions options;
    options.ConvertType = convertType;
    // The source type is the text before the first "To": "TableSetToSelectFile" has it at position
    // 8, which gives "TableSet". Any new conversion name has to keep this form.
    options.SourceType = convertType.substr(0, convertType.find("To"));
    SelectDestDlg->Selected = false;
    SelectDestDlg->exec();
    if (!SelectDestDlg->Selected) return;
    // The chosen format goes into DestType alone; ConvertType keeps the general "SelectFile"
    // wording. For a set of files the line below turns "Txt" into "TxtSet".
    options.DestType = SelectDestDlg->GetDestType();
    if (convertType == "TableSetToSelectFileSet") options.DestType += "Set";
    StartWizard(options, {});
}

void TMainForm::actViewTableDataExecute() {
    const std::string table = SchemaView->GetSelectedTableOrView();
    if (table.empty()) {
        Dialogs().ShowMessage("Please select a table or view.");
        return;
    }
    // Dictionary is null after a log-off, so this line relies on the cleared tree having no
    // selection, which ends the method above.
    FormManager->OpenQueryAndRun(Dictionary->GetSelectAllSql(SchemaView->GetSchema(), table));
}

void TMainForm::mniTaskListClick() { DialogFactory->ShowStartDialog(); }

void TMainForm::mniSettingsClick() {
    TQuillmoorOptionDlg dialog(this);
    dialog.exec();
}

void TMainForm::mniSupportInfo1Click() {
    TSupportInfoDlg dialog(this);
    dialog.exec();
}

void TMainForm::mniHomepageClick() {
    if (!homePage_.empty()) Dialogs().OpenDocument(homePage_ + "/quillmoor/");
}

void TMainForm::mniEmailClick() {
    if (!supportEmail_.empty()) Dialogs().OpenDocument("mailto:" + supportEmail_);
}

void TMainForm::OpenExceptionFile1Click() {
    // The fallback name: if asking TApp for the real one throws, the log path is built from this
    // and the command still works.
    std::string appName = "Quillmoor";
    try {
        appName = TApp::GetInstance().AppName;
    } catch (const std::exception&) {
    }
    Dialogs().OpenDocument(USystemUtil::GetExceptionLogPath(appName));
}

void TMainForm::OpenSessionByDialog(const char* defaultExt, const char* filter,
                                    void (TMainForm::*open)(const std::string& fileName)) {
    // One dialog routine serves the session kinds and SQL files; the caller passes the method that
    // opens the chosen file. When no file is chosen the optional is empty and nothing runs.
    TFileDialogOptions options;
    options.Filter = filter;
    options.DefaultExt = defaultExt;
    const std::optional<std::string> file = Dialogs().OpenFileName(options);
    if (file) (this->*open)(*file);
}

// Takes the first non-empty answer from [Load]: SourceType, then Ext, then the extension of
// SourceFile or, failing that, of DataFile. The result is one of "Excel", "Xml", "Json" and "Txt";
// an unknown or absent type counts as "Txt".
std::string TMainForm::GetLoadSessionSourceType(const std::string& fileName) {
    const TMyIniFile ini(std::filesystem::absolute(fileName).string());
    std::string type = ini.ReadString("Load", "SourceType", "");
    if (type.empty()) type = ini.ReadString("Load", "Ext", "");
    if (type.empty()) {
        std::string file = ini.ReadString("Load", "SourceFile", "");
        if (file.empty()) file = ini.ReadString("Load", "DataFile", "");
        if (!file.empty()) {
            // A file "Book.xlsx" gives ".xlsx", then "xlsx", and ends as "Excel" below. The empty
            // case is split off because substr(1) on an empty string throws.
            const std::string extension = std::filesystem::path(file).extension().string();
            type = extension.empty() ? std::string() : extension.substr(1);
        }
    }
    // "ExcelSet" becomes "Excel", because OpenFilesToTableSession appends "Set" itself and would
    // otherwise double it.
    if (type.ends_with("Set")) type = type.substr(0, type.find("Set"));
    const std::string upper = UUtf8::AsciiUpper(type);
    if (upper == "EXCEL" || upper == "XLS" || upper == "XLSX") return "Excel";
    if (upper == "XML") return "Xml";
    if (upper == "JSON") return "Json";
    return "Txt";
}

void TMainForm::OpenFileToTableSession(const std::string& fileName) {
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
    // A null result is replaced by default options. The three type fields are overwritten either
    // way; whatever else was read from the session file is kept.
    if (!options) options = std::make_unique<TConvertTypeOptions>();
    options->SourceType = GetLoadSessionSourceType(fileName);
    options->DestType = "Table";
    options->ConvertType = options->SourceType + "ToTable";
    StartWizard(*options, fileName);
}

void TMainForm::OpenFilesToTableSession(const std::string& fileName) {
    TConvertTypeOptions options;
    // A session of type "Json" gives "JsonSet" here and "JsonSetToTable" as ConvertType, the same
    // pattern that RunLoadTask builds for several files.
    options.SourceType = GetLoadSessionSourceType(fileName) + "Set";
    options.DestType = "Table";
    options.ConvertType = options.SourceType + "ToTable";
    StartWizard(options, fileName);
}

void TMainForm::OpenUnloadSession(const std::string& fileName, const std::string& convertType,
                                  const std::string& sourceType, bool destSet) {
    TConvertTypeOptions options;
    options.ConvertType = convertType;
    options.SourceType = sourceType;
    options.DestType = TConvertTypeOptions::ReadLegacyDestType(fileName);
    // Adds the suffix just once: "Txt" becomes "TxtSet", while a type from the file that already
    // contains "Set" is left alone.
    if (destSet && options.DestType.find("Set") == std::string::npos) options.DestType += "Set";
    StartWizard(options, fileName);
}

void TMainForm::OpenTableToFileSession(const std::string& fileName) {
    OpenUnloadSession(fileName, "TableToSelectFile", "Table", false);
}

void TMainForm::OpenTablesToFileSession(const std::string& fileName) {
    OpenUnloadSession(fileName, "TableSetToSelectFile", "TableSet", false);
}

// Writes a set of files, so destSet is true here, unlike in the other unload sessions. The
// destination type comes from the session file, with no dialog as in RunUnloadTask.
void TMainForm::OpenTablesToFilesSession(const std::string& fileName) {
    OpenUnloadSession(fileName, "TableSetToSelectFileSet", "TableSet", true);
}

void TMainForm::OpenQueryToFileSession(const std::string& fileName) {
    OpenUnloadSession(fileName, "QueryToSelectFile", "Query", false);
}

// A member with this signature, so that OpenSessionByDialog can take its address as it does for
// the session openers.
void TMainForm::OpenSqlFile(const std::string& fileName) { FormManager->OpenSqlFile(fileName); }

// The source and destination hooks both end in OpenQueryAndRun of the same FormManager, so either
// query opens among this window's SQL windows.
void TMainForm::OpenSourceQuery(const std::string& sql) { FormManager->OpenQueryAndRun(sql); }

void TMainForm::OpenDestQuery(const std::string& sql) { FormManager->OpenQueryAndRun(sql); }

}  // namespace qm
