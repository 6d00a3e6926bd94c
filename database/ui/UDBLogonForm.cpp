/*
 * Runs a logon from the click to the remembered settings, leaving layout and field rules to the
 * derived form. DoConnect validates and shows progress, then ConnectAndRemember takes the fields
 * through LogonOption to Connection, connects and stores the settings. Choosing a recent server
 * goes the other way, from the registry through LogonOption into the fields. SetConnection belongs
 * after SetSSH and SetLogonOption, because ConnectionChanged may load the fields at once.
 */
#include "database/ui/UDBLogonForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <exception>

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/ui/UOracleLogonForm.h"
#include "database/ui/USqliteLogonForm.h"
#include "foundation/Exception.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringList.h"
#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"

namespace qm {

void TDBLogonForm::SetConnection(TUniConnection* connection) {
    Connection = connection;
    ConnectionChanged();
}

// Looks the controls up by object name, so the derived form must have built its layout first; a
// missing control raises. The signals are connected once, guarded by bound_, or a second
// SetFormUseMode would make one click connect twice.
void TDBLogonForm::BindControls() {
    lblConnect = UUIUtil::FindControlOrRaise<QLabel>(this, "lblConnect");
    btnConnect = UUIUtil::FindControlOrRaise<QAbstractButton>(this, "btnConnect");
    btnHelp = UUIUtil::FindControlOrRaise<QAbstractButton>(this, "btnHelp");
    if (bound_) return;
    bound_ = true;
    connect(btnConnect, &QAbstractButton::clicked, this, Guarded([this](bool) { ConnectClick(); }));
    connect(btnHelp, &QAbstractButton::clicked, this, Guarded([this](bool) { HelpClick(); }));
}

// Button text and status are set to their defaults first and then overridden by the mode, so a
// reused form does not keep an earlier status.
void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
    BindControls();
    FormUseMode = mode;
    btnConnect->setText(QStringLiteral("Connect"));
    lblConnect->setText(ToQ(NotConnected));
    switch (mode) {
        case TFormUseMode::fumConfig:
            btnConnect->setText(QStringLiteral("Test Connection"));
            btnConnect->setMinimumWidth(btnConnect->sizeHint().width() + 16);
            lblConnect->clear();
            break;
        case TFormUseMode::fumSingleLogon: setWindowTitle(QStringLiteral("Logon - Quillmoor")); break;
        case TFormUseMode::fumMultiLogon: break;
        case TFormUseMode::fumSwitchLogon:
            btnConnect->hide();
            btnHelp->hide();
            lblConnect->hide();
            break;
    }
    lblConnect->repaint();
}

void TDBLogonForm::InitRecentDatabases() {
    cbbRecentDatabases = UUIUtil::FindControlOrRaise<QComboBox>(this, "cbbRecentDatabases");
    // Drops the connection of an earlier call, otherwise one choice would load the settings
    // several times.
    cbbRecentDatabases->disconnect(this);
    connect(cbbRecentDatabases, &QComboBox::activated, this, Guarded([this](int) { RecentDatabaseChange(); }));
    TStringList servers;
    LogonOption->LoadRecentServers(servers);
    cbbRecentDatabases->clear();
    if (servers.Count() == 0) return;
    for (std::size_t i = 0; i < servers.Count(); ++i) cbbRecentDatabases->addItem(ToQ(servers[i]));
    const int last = cbbRecentDatabases->findText(ToQ(LogonOption->GetLastServer(GetRoleText())), Qt::MatchExactly);
    cbbRecentDatabases->setCurrentIndex(last >= 0 ? last : 0);
    // activated is emitted for a user's choice, not for setCurrentIndex, so the load is started by
    // hand.
    RecentDatabaseChange();
}

void TDBLogonForm::RecentDatabaseChange() {
    if (!cbbRecentDatabases || cbbRecentDatabases->currentIndex() < 0) return;
    LogonOption->LoadFromRegistry(FromQ(cbbRecentDatabases->currentText()));
    LoadFromOption(*LogonOption);
}

// The roles are told apart by the address of the connection. The result keeps a separate last
// server for each side.
std::string TDBLogonForm::GetRoleText() const {
    if (!SourceDBObject || !TargetDBObject || SourceDBObject == TargetDBObject) return {};
    return &SourceDBObject->GetConnection() == Connection ? "Source" : "Dest";
}

// A failed connect leaves by exception, so the form stays open for another try.
void TDBLogonForm::ConnectClick() {
    DoConnect();
    if (FormUseMode == TFormUseMode::fumSingleLogon && Connection->Connected()) accept();
}

void TDBLogonForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UUIUtil::FocusIfEnabled(DatabaseControl());
}

void TDBLogonForm::SetStatus(const std::string& text, const char* color) {
    lblConnect->setText(ToQ(text));
    lblConnect->setStyleSheet(color ? QStringLiteral("color: %1").arg(QLatin1String(color)) : QString());
    // Painted at once, because the connect that follows "Connecting ..." blocks the event loop.
    lblConnect->repaint();
}

std::string TDBLogonForm::StatusText() const { return lblConnect ? FromQ(lblConnect->text()) : std::string(); }

void TDBLogonForm::DoConnect() {
    if (!Validate()) return;
    SetStatus("Connecting ...", nullptr);
    UUIUtil::TWaitCursor wait;
    try {
        BeforeConnect();
        ConnectAndRemember();
        SetStatus(FormUseMode == TFormUseMode::fumConfig ? "Successful!" : "Connected.", "green");
    } catch (const std::exception& e) {
        SetStatus("Cannot Connect.", "red");
        // The new exception carries the text and the hint, not the original type.
        throw Exception(e.what() + GetConnectErrorHint());
    }
}

// Settings are stored after the Connected check, so a failed logon does not become a recent
// server.
void TDBLogonForm::ConnectAndRemember() {
    SaveToOption(*LogonOption);
    LogonOption->ApplyToConnection(*Connection, *SSH);
    Connect();
    if (!Connection->Connected()) return;
    const std::string name = LogonOption->GetServerKey(*Connection);
    LogonOption->SaveToRegistry(name);
    LogonOption->SetLastServer(name, GetRoleText());
}

void TDBLogonForm::StartTunnelIfUsed() {
    if (LogonOption->UseSSH) LogonOption->StartTunnel(*Connection, *SSH);
}

// The tunnel has to stand before the database connect that goes through it. An override has to
// start it too, as the Oracle form does.
void TDBLogonForm::Connect() {
    StartTunnelIfUsed();
    Connection->Connect();
}

// The connection's provider name wins over the option's type. "SQL Server" is lowered and mapped
// to mssql_logon.html, while "Oracle" gives oracle_logon.html.
std::string TDBLogonForm::HelpFile() const {
    std::string kind = UUtf8::AsciiLower(Connection ? Connection->ProviderName : LogonOption->GetDBType());
    if (kind == "sql server") kind = "mssql";
    const std::string folder = FromQ(QFileInfo(ToQ(USystemUtil::GetExePath())).absolutePath());
    return folder + "/help/logon/" + kind + "_logon.html";
}

void TDBLogonForm::HelpClick() { Dialogs().OpenDocument(HelpFile()); }

// The constant false lets a Validate end with a return of this call.
bool TDBLogonForm::Refuse(const std::string& message, QWidget* control) {
    Dialogs().ShowWarning(message);
    UUIUtil::FocusIfEnabled(control);
    return false;
}

// ShowLogonDialog creates the forms by these names, so this has to run before the first logon.
void RegisterLogonForms() {
    QM_REGISTER_CLASS(UOracleLogonForm, TOracleLogonForm);
    QM_REGISTER_CLASS(USqliteLogonForm, TSqliteLogonForm);
}

}  // namespace qm
