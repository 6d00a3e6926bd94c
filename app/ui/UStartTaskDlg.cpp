/*
 * Offers the main window's tasks as links, pictures and buttons, and recently used session files
 * as drop-down menus. The constructor binds each entry to an action name. Links and buttons call
 * RunAction directly, while keys on a label and clicks on a picture come through eventFilter,
 * which reads the name from a property of the widget. Menu entries go through OpenRecent to a
 * method of the main form. The menus are filled once, in the constructor, so a list that changes
 * later shows in the next dialog made.
 */
#include "app/ui/UStartTaskDlg.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "app/UAppSettings.h"
#include "app/ui/UMainForm.h"
#include "foundation/UMruList.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "ui_UStartTaskDlg.h"

namespace qm {

namespace {
// Two property names keep the two kinds of event apart: pictures carry the first and answer the
// mouse, labels carry the second and answer keys. With one shared name, a mouse release on a label
// would run the action from the filter as well as from the link.
const char* const kActionProperty = "qmAction";
const char* const kKeyActionProperty = "qmKeyAction";
}

TStartTaskDlg::TStartTaskDlg(TMainForm& mainForm)
    : QDialog(&mainForm), ui(std::make_unique<Ui::StartTaskDlg>()), mainForm_(mainForm) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Start a task - Quillmoor"));
    BindEntry(ui->lblFormLoadFile, ui->Image2, nullptr, "actFileToTable", QStyle::SP_FileIcon);
    BindEntry(ui->lblFormLoadFolder, ui->Image3, nullptr, "actFilesToTable", QStyle::SP_DirIcon);
    BindEntry(ui->lblFormUnloadTable, ui->Image7, nullptr, "actTableToFile", QStyle::SP_DriveHDIcon);
    BindEntry(ui->lblFormUnloadQuery, ui->Image8, nullptr, "actQueryToFile", QStyle::SP_FileDialogContentsView);
    BindEntry(ui->lblFormUnloadAll, ui->Image9, nullptr, "actTablesToFiles", QStyle::SP_DirOpenIcon);
    BindEntry(ui->lblFormUnloadSimilar, ui->Image1, nullptr, "actTablesToFile", QStyle::SP_FileDialogDetailedView);
    BindEntry(ui->lblSessionLoadFile, ui->Image10, ui->btnFileSessions, "actFileToTableSession",
              QStyle::SP_DialogOpenButton);
    BindEntry(ui->lblSessionLoadFolder, ui->Image11, ui->btnFolderSessions, "actFilesToTableSession",
              QStyle::SP_DialogOpenButton);
    BindEntry(ui->lblSessionUnloadTable, ui->Image13, ui->btnTableSessions, "actTableToFileSession",
              QStyle::SP_DialogOpenButton);
    BindEntry(ui->lblSessoinUnloadQuery, ui->Image14, ui->btnQuerySessions, "actQueryToFileSession",
              QStyle::SP_DialogOpenButton);
    BindEntry(ui->lblSessionUnloadAll, ui->Image15, ui->btnAllTableSessions, "actTablesToFilesSession",
              QStyle::SP_DialogOpenButton);
    BindEntry(ui->lblSessionUnloadSimilar, ui->Image4, ui->btnSimiarTableSessions, "actTablesToFileSession",
              QStyle::SP_DialogOpenButton);
    // FormCreate: the recent lists, then the check box.
    pmFileSessions = FillRecentMenu("pmFileSessions", "FileSessionList", ui->btnFileSessions,
                                    &TMainForm::OpenFileToTableSession);
    pmFolderSessions = FillRecentMenu("pmFolderSessions", "FolderSessionList", ui->btnFolderSessions,
                                      &TMainForm::OpenFilesToTableSession);
    pmTableSessions = FillRecentMenu("pmTableSessions", "TableSessions", ui->btnTableSessions,
                                     &TMainForm::OpenTableToFileSession);
    pmQuerySessions = FillRecentMenu("pmQuerySessions", "QuerySessions", ui->btnQuerySessions,
                                     &TMainForm::OpenQueryToFileSession);
    pmAllTablesSessions = FillRecentMenu("pmAllTablesSessions", "AllSessions", ui->btnAllTableSessions,
                                         &TMainForm::OpenTablesToFilesSession);
    pmSimilarTablesSessions = FillRecentMenu("pmSimilarTablesSessions", "SimilarTablesSessions",
                                             ui->btnSimiarTableSessions, &TMainForm::OpenTablesToFileSession);
    // The box is the setting turned round: ShowLaunch false shows as checked. setChecked() does
    // not emit clicked, so filling the box saves nothing.
    ui->chkNotShow->setChecked(!TAppSettings::ShowLaunch);
    connect(ui->chkNotShow, &QCheckBox::clicked, this, Guarded([this](bool) { chkNotShowClick(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this](bool) { btnCloseClick(); }));
}

TStartTaskDlg::~TStartTaskDlg() = default;

// The lambdas keep actionName as a bare pointer, so it must outlive the dialog; the constructor
// passes string literals, which do. The properties hold copies of their own. A null button means
// the entry has no session menu.
void TStartTaskDlg::BindEntry(QLabel* label, QLabel* image, QToolButton* button, const char* actionName, int icon) {
    const QPixmap pixmap = style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)).pixmap(48, 48);
    // QIcon::pixmap may give a picture smaller than asked for, so it is scaled up to line the
    // entries up: 32 by 32 becomes 48 by 48, and 32 by 16 becomes 48 by 24.
    image->setPixmap(pixmap.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setProperty(kActionProperty, QString::fromLatin1(actionName));
    image->installEventFilter(this);
    // Tab reaches the link, Enter or Space follows it.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setProperty(kKeyActionProperty, QString::fromLatin1(actionName));
    label->installEventFilter(this);
    connect(label, &QLabel::linkActivated, this, Guarded([this, actionName](const QString&) { RunAction(actionName); }));
    if (button)
        connect(button, &QToolButton::clicked, this, Guarded([this, actionName](bool) { RunAction(actionName); }));
}

bool TStartTaskDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QString action = watched->property(kKeyActionProperty).toString();
        // Returning true keeps the key from the label, whose own link handling could otherwise run
        // the action a second time on Enter. Other keys, Tab among them, pass on as usual.
        if (!action.isEmpty() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            // constData() points into this array, so it has to live until RunAction returns.
            const QByteArray name = action.toLatin1();
            RunGuarded([&] { RunAction(name.constData()); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // Labels lack this property, so their mouse events fall through to QLabel, which emits
        // linkActivated itself.
        const QString action = watched->property(kActionProperty).toString();
        if (!action.isEmpty()) {
            const QByteArray name = action.toLatin1();
            RunGuarded([&] { RunAction(name.constData()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Reads the list under listKey and makes one menu item per entry, each bound to the given main
// form method. An empty list gives an empty menu.
QMenu* TStartTaskDlg::FillRecentMenu(const char* name, const char* listKey, QToolButton* button,
                                     void (TMainForm::*open)(const std::string& fileName)) {
    // QToolButton::setMenu does not take ownership, so the dialog is the parent that deletes the
    // menu.
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(name));
    TMruList list;
    list.SubKey = std::string("Software\\Brennick\\Quillmoor\\") + listKey;
    list.Active = true;
    for (const std::string& entry : list.Items()) {
        // Doubled, the ampersand shows as itself instead of marking a hot key.
        QAction* item = menu->addAction(ToQ(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The entry is captured by value because the list is local and gone by the time an item is
        // clicked. It also keeps the name without the doubled ampersands of the caption.
        connect(item, &QAction::triggered, this,
                Guarded([this, open, entry](bool) { OpenRecent(open, entry); }));
    }
    button->setMenu(menu);
    return menu;
}

// An unknown name or a disabled action leaves the dialog open, so another task can be picked.
// Directly connected handlers run inside trigger(), so the dialog closes after they return.
void TStartTaskDlg::RunAction(const char* actionName) {
    QAction* action = mainForm_.Action(actionName);
    if (!action || !action->isEnabled()) return;
    action->trigger();
    close();
}

// If the method throws, close() is skipped and the dialog stays open for another choice.
void TStartTaskDlg::OpenRecent(void (TMainForm::*open)(const std::string& fileName), const std::string& fileName) {
    (mainForm_.*open)(fileName);
    close();
}

// clicked arrives after the box has changed, so isChecked() is already the new state. The setting
// is saved at once, not when the dialog closes.
void TStartTaskDlg::chkNotShowClick() {
    TAppSettings::ShowLaunch = !ui->chkNotShow->isChecked();
    TAppSettings::Save();
}

}  // namespace qm
