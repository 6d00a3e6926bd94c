#pragma once
#include <QApplication>
#include <memory>

namespace qm {

class TQuillmoorSessionUIFactory;

// The window's application object: an exception escaping an event handler
// goes to the application's TApp::HandleException, and the loop goes on.
class TQuillmoorApplication : public QApplication {
    Q_OBJECT
public:
    TQuillmoorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The GUI set-up of the window's parts: the session classes and save
// dialogs, the database dialogs (logon and create-table forms, the host-key
// question), the logon message box, the exception report box, the window's
// session factory with the product's pages, the batch-file dialog and the
// start dialog setting. Needs the application object; called once by the
// windowed road (and by tests). Undone by TeardownGUI.
void SetupGUI();
void TeardownGUI();
// The window's session factory while the GUI is set up.
TQuillmoorSessionUIFactory* QuillmoorSessionUIFactory();

// Makes the windowed road of TQuillmoor open the main window.
void InstallQuillmoorGUI();

}  // namespace qm
