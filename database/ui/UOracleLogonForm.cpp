/*
 * Collects an Oracle logon either as server, port and database or as an alias, and connects with
 * fallbacks for the way the database is named. The protocol radio group decides which fields are
 * shown, checked and saved. LoadFromOption and SaveToOption carry the fields from and to the
 * option, and the base class runs Validate, SaveToOption and Connect in that order. An error that
 * leaves Connect reaches the base's DoConnect, which appends GetConnectErrorHint.
 */
#include "database/ui/UOracleLogonForm.h"

#include <QIntValidator>
#include <charconv>
#include <exception>

#include "database/UGetOCIAliases.h"
#include "database/UOraUtil.h"
#include "database/UOracleDBLogonOption.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/URadioGroup.h"
#include "ui_UOracleLogonForm.h"

namespace qm {

namespace {

// The option has to be an Oracle one: the result of the cast is dereferenced as it is.
TOracleDBLogonOption& OracleOption(TDBLogonOption& option) {
    return *TRttiUtil::CastTo<TDBLogonOption, TOracleDBLogonOption>(&option);
}

std::string Trimmed(const QLineEdit* edit) { return UStringUtil::Trim(FromQ(edit->text())); }

// Selects the entry equal to the text; none when the list lacks it.
void SelectText(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(ToQ(text), Qt::MatchExactly));
}

}  // namespace

TOracleLogonForm::TOracleLogonForm(QWidget* parent)
    : TDBLogonForm(parent), ui(std::make_unique<Ui::OracleLogonForm>()) {
    ui->setupUi(this);
    // The generated code gives the items after the selection, which they reset.
    ui->rgProtocol->setItemIndex(0);
    // Limits typing to a port number. An empty field is still possible, so Validate checks for it.
    // The edit owns the validator.
    ui->edtPort->setValidator(new QIntValidator(0, 65535, ui->edtPort));
    connect(ui->rgProtocol, &TRadioGroup::itemIndexChanged, this, Guarded([this](int) { rgProtocolClick(); }));
    connect(ui->chkUseSSH, &QCheckBox::toggled, this, Guarded([this](bool) { chkUseSSHClick(); }));
}

TOracleLogonForm::~TOracleLogonForm() = default;

// The caption of the selected button is also the protocol value that SaveToOption stores, so it
// must match TcpConnect exactly.
bool TOracleLogonForm::IsTcp() const { return FromQ(ui->rgProtocol->itemText()) == TcpConnect; }

void TOracleLogonForm::FillAliases() {
    TStringList aliases;
    UGetOCIAliases::GetOCIAliases(aliases);
    // clear also empties the current text, so what was typed or chosen is taken first and put back
    // at the end.
    const QString text = ui->cbbAliases->currentText();
    ui->cbbAliases->clear();
    for (std::size_t i = 0; i < aliases.Count(); ++i) ui->cbbAliases->addItem(ToQ(aliases[i]));
    ui->cbbAliases->setCurrentText(text);
}

// The two ways of naming the database exclude each other on screen. The alias list is read again
// when OCI is chosen.
void TOracleLogonForm::rgProtocolClick() {
    const bool tcp = IsTcp();
    for (QWidget* control : {static_cast<QWidget*>(ui->edtServer), static_cast<QWidget*>(ui->edtPort),
                             static_cast<QWidget*>(ui->lbl3), static_cast<QWidget*>(ui->lbl5),
                             static_cast<QWidget*>(ui->edtDatabase)})
        control->setVisible(tcp);
    ui->cbbAliases->setVisible(!tcp);
    if (!tcp) FillAliases();
}

QWidget* TOracleLogonForm::DatabaseControl() const {
    return IsTcp() ? static_cast<QWidget*>(ui->edtDatabase) : ui->cbbAliases;
}

void TOracleLogonForm::chkUseSSHClick() {
    const bool on = ui->chkUseSSH->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(ui->edSSHHost), static_cast<QWidget*>(ui->seSSHPort),
                             static_cast<QWidget*>(ui->edSSHUserName), static_cast<QWidget*>(ui->edSSHPassword),
                             static_cast<QWidget*>(ui->chkSSHSavePassword)})
        control->setEnabled(on);
}

// The aliases come first: InitRecentDatabases may load an OCI logon, and SelectText finds its
// database only in a filled list.
void TOracleLogonForm::ConnectionChanged() {
    FillAliases();
    InitRecentDatabases();
    update();
}

// Stops at the first missing field. An alias needs no server or port, so those are checked for TCP
// alone.
bool TOracleLogonForm::Validate() {
    if (ui->edtUsername->text().isEmpty()) return Refuse("Please input Username", ui->edtUsername);
    if (ui->edtPassword->text().isEmpty()) return Refuse("Please input Password", ui->edtPassword);
    if (IsTcp()) {
        if (ui->edtServer->text().isEmpty()) return Refuse("Please input Server IP", ui->edtServer);
        if (ui->edtPort->text().isEmpty()) return Refuse("Please input Port", ui->edtPort);
        if (ui->edtDatabase->text().isEmpty()) return Refuse("Please input Database", ui->edtDatabase);
    } else if (ui->cbbAliases->currentText().isEmpty()) {
        return Refuse("Please select or input Database", ui->cbbAliases);
    }
    if (!ui->chkUseSSH->isChecked()) return true;
    const std::pair<QLineEdit*, const char*> ssh[] = {{ui->edSSHHost, "Please input SSH Host Address."},
                                                      {ui->edSSHUserName, "Please input SSH Username."},
                                                      {ui->edSSHPassword, "Please input SSH Password."}};
    // Blanks count as missing here, unlike in the checks above: an SSH host of two spaces is
    // refused.
    for (const auto& [edit, message] : ssh) {
        if (!Trimmed(edit).empty()) continue;
        // The SSH page comes forward first, so the field is visible when Refuse focuses it.
        ui->pgc1->setCurrentWidget(ui->tsSSH);
        return Refuse(message, edit);
    }
    return true;
}

// The password is taken as typed: blanks may belong to it.
void TOracleLogonForm::SaveToOption(TDBLogonOption& option) {
    TOracleDBLogonOption& oracle = OracleOption(option);
    oracle.Username = Trimmed(ui->edtUsername);
    oracle.Password = FromQ(ui->edtPassword->text());
    oracle.SavePassword = ui->chkSavePassword->isChecked();
    oracle.Protocol = FromQ(ui->rgProtocol->itemText());
    if (IsTcp()) {
        oracle.Server = Trimmed(ui->edtServer);
        oracle.Port = FromQ(ui->edtPort->text());
        oracle.Database = Trimmed(ui->edtDatabase);
    } else {
        // An alias stands for the whole address, so a server and port left from a TCP logon are
        // cleared from the option.
        oracle.Server.clear();
        oracle.Port.clear();
        oracle.Database = FromQ(ui->cbbAliases->currentText());
    }
    oracle.Mode = FromQ(ui->cbbConnectAs->currentText());
    oracle.UseUnicode = ui->chkUseUnicode->isChecked() ? "True" : "False";
    oracle.UseSSH = ui->chkUseSSH->isChecked();
    TSSHConnectionOption& ssh = *oracle.SSHOption;
    ssh.SSHHost = Trimmed(ui->edSSHHost);
    ssh.SSHPort = ui->seSSHPort->value();
    ssh.SSHUserName = Trimmed(ui->edSSHUserName);
    ssh.SSHPassword = FromQ(ui->edSSHPassword->text());
    ssh.SSHSavePassword = ui->chkSSHSavePassword->isChecked();
}

void TOracleLogonForm::LoadFromOption(TDBLogonOption& option) {
    TOracleDBLogonOption& oracle = OracleOption(option);
    // Goes first because a change of protocol runs rgProtocolClick, which refills the aliases that
    // SelectText searches below. A protocol that is not in the list gives -1, no selection.
    ui->rgProtocol->setItemIndex(static_cast<int>(ui->rgProtocol->items().indexOf(ToQ(oracle.Protocol))));
    ui->edtServer->setText(ToQ(oracle.Server));
    int port = 0;
    const std::string& text = oracle.Port;
    // The whole text must be a number: "1522" is kept, while "1522x" stops before the x and, like
    // empty or overflowing text, falls back to 1521, Oracle's usual listener port.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    ui->edtPort->setText(QString::number(ec == std::errc() && end == text.data() + text.size() && !text.empty()
                                             ? port
                                             : 1521));
    if (oracle.Protocol == OciConnect)
        SelectText(ui->cbbAliases, oracle.Database);
    else
        ui->edtDatabase->setText(ToQ(oracle.Database));
    SelectText(ui->cbbConnectAs, oracle.Mode);
    ui->chkUseUnicode->setChecked(TDBLogonOption::IsTrueText(oracle.UseUnicode));
    ui->edtUsername->setText(ToQ(oracle.Username));
    ui->edtPassword->setText(ToQ(oracle.Password));
    ui->chkSavePassword->setChecked(oracle.SavePassword);
    ui->chkUseSSH->setChecked(oracle.UseSSH);
    const TSSHConnectionOption& ssh = *oracle.SSHOption;
    ui->edSSHHost->setText(ToQ(ssh.SSHHost));
    ui->seSSHPort->setValue(ssh.SSHPort);
    ui->edSSHUserName->setText(ToQ(ssh.SSHUserName));
    ui->edSSHPassword->setText(ToQ(ssh.SSHPassword));
    ui->chkSSHSavePassword->setChecked(ssh.SSHSavePassword);
    // toggled is not emitted when the box already had this state, so the SSH fields are enabled or
    // disabled by hand.
    chkUseSSHClick();
}

// Turns the exception into its text so that Connect can examine it; empty stands for success.
// Server keeps the tried value, so after a success it holds the spelling that worked.
std::string TOracleLogonForm::TryConnect(const std::string& server) {
    Connection->Server = server;
    try {
        Connection->Connect();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Through a tunnel the server text is already the tunnel's local end,
// 127.0.0.1:<port>:SID, so the retries below go through it too.
void TOracleLogonForm::Connect() {
    StartTunnelIfUsed();
    // An alias has no parts to rearrange, so there is one attempt and its error goes straight to
    // the caller.
    if (!IsTcp()) {
        Connection->Connect();
        return;
    }
    TStringList parts;
    UStringUtil::SplitString(Connection->Server, ':', parts);
    // "dbhost:1521:ORCL" gives host dbhost, port 1521 and sid ORCL. A missing part becomes empty
    // instead of an index past the end.
    const auto part = [&parts](std::size_t i) { return i < parts.Count() ? parts[i] : std::string(); };
    const std::string host = part(0), port = part(1), sid = part(2);
    std::string error = TryConnect(Connection->Server);
    if (error.empty()) return;
    // ORA-12505 says that the listener does not know the SID, so the same name is tried again as
    // dbhost:1521:sn=ORCL. Another error is raised unchanged, without a retry.
    if (error.find("12505") == std::string::npos) throw Exception(error);
    TLog::Global().Debug(error);
    error = TryConnect(host + ":" + port + ":sn=" + sid);
    if (error.empty()) return;
    // ORA-01109 (database not open) and ORA-01017 (wrong user name or password) show that the
    // database was found, so a third attempt would only replace the useful message.
    if (error.find("01109") != std::string::npos || error.find("01017") != std::string::npos) throw Exception(error);
    TLog::Global().Debug(error);
    // The last spelling is tried without catching, so its error is the one the caller gets.
    Connection->Server = host + ":" + port + ":sid=" + sid;
    Connection->Connect();
}

// The advice is added just for OCI when no Oracle home is found. It starts with a line break
// because DoConnect appends it to the error text.
std::string TOracleLogonForm::GetConnectErrorHint() {
    if (IsTcp() || !UOraUtil::GetOracleHome().empty()) return {};
    return "\r\nCan not connect with protocol \"OCI Connect\", please try with protocol \"TCP/IP Connect\".";
}

}  // namespace qm
