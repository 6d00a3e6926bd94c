#pragma once
#include <QDialog>
#include <QMdiSubWindow>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMenu;
class QPoint;
class QTabBar;

namespace Ui {
class TabRenameDlg;
}

namespace qm {

// Asks for a tab's new name; Accepted tells whether OK closed it.
class TTabRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTabRenameDlg(QWidget* parent = nullptr);
    ~TTabRenameDlg() override;

    void OKBtnClick();
    void CancelBtnClick();

    bool Accepted = false;
    std::unique_ptr<Ui::TabRenameDlg> ui;
};

// An MDI child that reports its close once the close was accepted.
class TMDIChild : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget* parent = nullptr) : QMdiSubWindow(parent) {}
    std::function<void(TMDIChild* child)> OnClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Keeps the tab strip of the main window and its maximised MDI children in
// step: each child and its tab carry the same serial number.
class TMDIPager : public QObject {
    Q_OBJECT
public:
    TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl);
    ~TMDIPager() override;

    // Puts the form into a new maximised child with its own tab, shown; the
    // tab strip shows. Null, after a "System Error" box, when that fails.
    TMDIChild* CreateChild(std::unique_ptr<QWidget> form, const QString& caption);
    void SetActivePage(int index);
    // Closes every child, the last first.
    void CloseAll();
    int GetPageCount() const;

    // The child of the active tab to the front.
    void PageChange();
    // The tab at the position becomes the popup's tab, active, then the popup opens.
    void PageContextPopup(const QPoint& pos);
    // "Close" and "Rename" of the popup, on the tab it was opened on.
    void CloseClick();
    void RenameClick();

    TMDIChild* ChildOfTab(int index) const;
    int TabOfChild(const QMdiSubWindow* child) const;

    int PopupTabIndex = -1;
    QMenu* Popup = nullptr;
    QAction* CloseItem = nullptr;
    QAction* RenameItem = nullptr;
    std::unique_ptr<TTabRenameDlg> RenameDlg;
    // Shows a popup menu; tests replace it.
    std::function<void(QMenu* menu, const QPoint& globalPos)> ShowPopup;

private:
    void ChildClose(TMDIChild* child);
    void ChildActivated(QMdiSubWindow* child);

    QWidget* mainForm_;
    QMdiArea* area_;
    QTabBar* pageControl_;
    qulonglong nextSerial_ = 1;
};

}  // namespace qm
