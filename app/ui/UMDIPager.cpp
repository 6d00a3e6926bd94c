/*
 * Pairs MDI children with tabs through a serial number, stored as a property on the child and as
 * data on the tab, so the link does not depend on positions. A tab change runs PageChange, which
 * activates the child; an activated child runs ChildActivated, which selects the tab. Each first
 * checks whether the other side already agrees, which ends the exchange. An accepted close travels
 * from closeEvent through OnClosed to ChildClose, which removes the tab. The popup's actions work
 * on the index that PageContextPopup stored.
 */
#include "app/ui/UMDIPager.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QTabBar>
#include <exception>

#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "ui_UTabRenameDlg.h"

namespace qm {

namespace {
const char* const kSerial = "qmSerial";

// Zero means "no serial": a null object, a child without the property and one that ChildClose has
// detached all give it. nextSerial_ starts at 1, so CreateChild never hands it out.
qulonglong SerialOf(const QObject* object) { return object ? object->property(kSerial).toULongLong() : 0; }
}  // namespace

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TabRenameDlg>()) {
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, Guarded([this](bool) { OKBtnClick(); }));
    connect(ui->CancelBtn, &QPushButton::clicked, this, Guarded([this](bool) { CancelBtnClick(); }));
}

TTabRenameDlg::~TTabRenameDlg() = default;

void TTabRenameDlg::OKBtnClick() {
    Accepted = true;
    accept();
}

void TTabRenameDlg::CancelBtnClick() {
    Accepted = false;
    reject();
}

// The base class asks the inner form first. A form that refuses leaves the event ignored, so the
// callback does not run and the tab stays.
void TMDIChild::closeEvent(QCloseEvent* event) {
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && OnClosed) RunGuarded([&] { OnClosed(this); });
}

TMDIPager::TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl)
    : mainForm_(mainForm), area_(area), pageControl_(pageControl) {
    pageControl_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pageControl_, &QTabBar::currentChanged, this, Guarded([this](int) { PageChange(); }));
    connect(pageControl_, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& pos) { PageContextPopup(pos); }));
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) { ChildActivated(child); });
    Popup = new QMenu(mainForm_);
    Popup->setObjectName(QStringLiteral("pmTab"));
    CloseItem = Popup->addAction(QStringLiteral("Close"));
    RenameItem = Popup->addAction(QStringLiteral("Rename"));
    connect(CloseItem, &QAction::triggered, this, Guarded([this](bool) { CloseClick(); }));
    connect(RenameItem, &QAction::triggered, this, Guarded([this](bool) { RenameClick(); }));
    RenameDlg = std::make_unique<TTabRenameDlg>();
    ShowPopup = [](QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); };
}

TMDIPager::~TMDIPager() {
    // The children go with the main window; none may report to a pager that is gone.
    for (QMdiSubWindow* child : area_->subWindowList())
        if (auto* mdiChild = qobject_cast<TMDIChild*>(child)) mdiChild->OnClosed = nullptr;
}

TMDIChild* TMDIPager::CreateChild(std::unique_ptr<QWidget> form, const QString& caption) {
    try {
        auto child = std::make_unique<TMDIChild>();
        const qulonglong serial = nextSerial_++;
        child->setProperty(kSerial, serial);
        child->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowTitle(caption);
        // setWidget makes the child the parent of the form, and addSubWindow below does the same
        // for the area and the child, so both unique_ptrs give up their objects at these calls.
        child->setWidget(form.release());
        child->setWindowTitle(caption);
        child->OnClosed = [this](TMDIChild* closed) { ChildClose(closed); };
        TMDIChild* added = child.get();
        area_->addSubWindow(child.release());
        const int tab = pageControl_->addTab(caption);
        // The serial must be on the tab before showMaximized: the activation this causes reaches
        // ChildActivated, which finds the tab by its serial.
        pageControl_->setTabData(tab, serial);
        added->showMaximized();
        pageControl_->setCurrentIndex(tab);
        if (pageControl_->isHidden()) pageControl_->show();
        return added;
    } catch (const std::exception& e) {
        Dialogs().MessageDlg(std::string("System Error\r\nThe window could not be opened: ") + e.what() +
                                 "\r\nPlease report this failure to the support address.",
                             TMsgDlgType::Error, mbOK);
        return nullptr;
    }
}

TMDIChild* TMDIPager::ChildOfTab(int index) const {
    if (index < 0 || index >= pageControl_->count()) return nullptr;
    const qulonglong serial = pageControl_->tabData(index).toULongLong();
    for (QMdiSubWindow* child : area_->subWindowList())
        if (SerialOf(child) == serial) return qobject_cast<TMDIChild*>(child);
    return nullptr;
}

int TMDIPager::TabOfChild(const QMdiSubWindow* child) const {
    const qulonglong serial = SerialOf(child);
    for (int i = 0; i < pageControl_->count(); ++i)
        if (pageControl_->tabData(i).toULongLong() == serial) return i;
    return -1;
}

void TMDIPager::ChildClose(TMDIChild* child) {
    // With 4 tabs, closing tab 2 gives next = 1, its left neighbour; closing tab 0 gives 4 - 2 =
    // 2, the last tab after the removal. A single tab gives -1, but the empty strip returns before
    // next is used.
    const int tab = TabOfChild(child);
    if (tab < 0) return;
    // The partner of the removed tab is chosen before the strip chooses its own.
    const int next = tab > 0 ? tab - 1 : pageControl_->count() - 2;
    // Detached before removeTab, so that signals sent during the removal can no longer match this
    // child to a tab.
    child->setProperty(kSerial, qulonglong(0));
    pageControl_->removeTab(tab);
    if (pageControl_->count() == 0) {
        pageControl_->hide();
        return;
    }
    pageControl_->setCurrentIndex(next);
    PageChange();
}

// Qt sends a null child when no subwindow is active; its serial 0 gives no tab and the strip keeps
// its selection.
void TMDIPager::ChildActivated(QMdiSubWindow* child) {
    const int tab = TabOfChild(child);
    if (tab >= 0 && tab != pageControl_->currentIndex()) pageControl_->setCurrentIndex(tab);
}

void TMDIPager::PageChange() {
    TMDIChild* child = ChildOfTab(pageControl_->currentIndex());
    if (child && area_->activeSubWindow() != child) {
        area_->setActiveSubWindow(child);
        child->showMaximized();
    }
}

void TMDIPager::SetActivePage(int index) {
    pageControl_->setCurrentIndex(index);
    // Selecting the tab that is already current sends no signal, so the child is brought forward
    // by a direct call. After a real change this second call finds it active and does nothing.
    PageChange();
}

void TMDIPager::CloseAll() {
    // Counting down keeps the remaining indexes valid while ChildClose removes tabs. A child that
    // refuses to close does not stop the loop.
    for (int i = pageControl_->count() - 1; i >= 0; --i)
        if (TMDIChild* child = ChildOfTab(i)) child->close();
}

int TMDIPager::GetPageCount() const { return pageControl_->count(); }

void TMDIPager::PageContextPopup(const QPoint& pos) {
    // Outside every tab there is nothing to close or rename.
    PopupTabIndex = pageControl_->tabAt(pos);
    if (PopupTabIndex < 0) return;
    pageControl_->setCurrentIndex(PopupTabIndex);
    PageChange();
    ShowPopup(Popup, pageControl_->mapToGlobal(pos));
}

void TMDIPager::CloseClick() {
    if (TMDIChild* child = ChildOfTab(PopupTabIndex)) child->close();
}

void TMDIPager::RenameClick() {
    if (PopupTabIndex < 0 || PopupTabIndex >= pageControl_->count()) return;
    const QString current = pageControl_->tabText(PopupTabIndex);
    RenameDlg->ui->lblCurrentName->setText(current);
    RenameDlg->ui->edtNewName->setText(current);
    // The dialog is reused, and Escape or the frame's close button runs neither button handler, so
    // a true left from the last rename would pass for OK.
    RenameDlg->Accepted = false;
    RenameDlg->exec();
    const QString name = RenameDlg->ui->edtNewName->text();
    // Only the check trims: a name of blanks is dropped, while " Orders " is kept with its spaces.
    if (!RenameDlg->Accepted || name.trimmed().isEmpty()) return;
    TMDIChild* child = ChildOfTab(PopupTabIndex);
    pageControl_->setTabText(PopupTabIndex, name);
    if (child) {
        child->setWindowTitle(name);
        if (child->widget()) child->widget()->setWindowTitle(name);
    }
}

}  // namespace qm
