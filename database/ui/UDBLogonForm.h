#pragma once
#include <QDialog>
#include <string>

#include "database/UDBLogonOption.h"
#include "database/USSHConnection.h"
#include "database/ui/UFormUseMode.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/UObject.h"
#include "services/dac/UUniConnection.h"

class QAbstractButton;
class QComboBox;
class QLabel;

namespace qm {

// What every kind's logon dialog shares: the status label, the connect and
// help buttons, the recent databases, the connect sequence and remembering a
// successful logon. The concrete form has the layout and the kind's rules.
class TDBLogonForm : public QDialog, public TObject {
    Q_OBJECT
    QM_CLASS(TDBLogonForm)
public:
    static inline const std::string NotConnected = "Not Connected.";

    // The logon's; not owned.
    void SetConnection(TUniConnection* connection);
    void SetSSH(TSSHConnection* tunnel) { SSH = tunnel; }
    void SetLogonOption(TDBLogonOption* option) { LogonOption = option; }
    void SetFormUseMode(TFormUseMode mode);

    // The recent servers of the kind; the last one used (else the first) is
    // selected and its settings shown.
    void InitRecentDatabases();
    void RecentDatabaseChange();
    // "Source" or "Dest" when the program has two different logons, else empty.
    std::string GetRoleText() const;
    // DoConnect; a single logon closes the form once connected.
    void ConnectClick();
    // Validates, connects and remembers; a failure shows "Cannot Connect."
    // and raises the error with GetConnectErrorHint appended.
    void DoConnect();
    void ConnectAndRemember();
    void StartTunnelIfUsed();
    // The kind's help page in the desktop's browser.
    void HelpClick();

    virtual void ConnectionChanged() = 0;
    virtual void Connect();
    virtual bool Validate() = 0;
    virtual void BeforeConnect() {}
    virtual std::string GetConnectErrorHint() { return {}; }
    virtual void LoadFromOption(TDBLogonOption& option) = 0;
    virtual void SaveToOption(TDBLogonOption& option) = 0;
    // The field that names the database: it has the focus when the form opens.
    virtual QWidget* DatabaseControl() const = 0;

    std::string StatusText() const;
    // "<program folder>/help/logon/<kind>_logon.html".
    std::string HelpFile() const;

    TUniConnection* Connection = nullptr;
    TSSHConnection* SSH = nullptr;
    TDBLogonOption* LogonOption = nullptr;
    TFormUseMode FormUseMode = TFormUseMode::fumSingleLogon;
    QLabel* lblConnect = nullptr;
    QAbstractButton* btnConnect = nullptr;
    QAbstractButton* btnHelp = nullptr;
    QComboBox* cbbRecentDatabases = nullptr;

protected:
    explicit TDBLogonForm(QWidget* parent = nullptr) : QDialog(parent) {}

    void showEvent(QShowEvent* event) override;
    void SetStatus(const std::string& text, const char* color);
    // Shows the message and focuses the control (when it can take the focus).
    static bool Refuse(const std::string& message, QWidget* control);

private:
    void BindControls();
    bool bound_ = false;
};

// The logon dialog of a database kind by name ("U<kind>LogonForm.T<kind>LogonForm").
void RegisterLogonForms();

}  // namespace qm
