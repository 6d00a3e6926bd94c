/*
 * Lets the user choose the account a task runs as, either SYSTEM or a name with a password, and
 * answers who the current user is and whether SYSTEM may be chosen. EditTaskAccount drives the
 * dialog: Load fills it, and Read takes the values back only after OK. An empty name and password
 * stand for SYSTEM in both directions.
 */
#include "app/ui/AccountDetails.h"

#include <QApplication>
#include <pwd.h>
#include <unistd.h>

#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "ui_AccountDetails.h"

namespace qm {

namespace {
// The one stored test, shared by the setter and IsTaskAdministrator; being local, it is built on
// first use whatever the order of static initialization.
std::function<bool()>& AdministratorTest() {
    static std::function<bool()> test;
    return test;
}
}  // namespace

std::string CurrentUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0])
        return pw->pw_name;
    return std::to_string(::geteuid());
}

// An empty function tests as false, so the effective user id decides until a test is installed.
bool IsTaskAdministrator() { return AdministratorTest() ? AdministratorTest()() : ::geteuid() == 0; }

void SetTaskAdministratorTest(std::function<bool()> test) { AdministratorTest() = std::move(test); }

TfrmTaskAccount::TfrmTaskAccount(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmTaskAccount>()) {
    ui->setupUi(this);
    ui->ckbUseSystem->setEnabled(IsTaskAdministrator());
    connect(ui->ckbShowPassword, &QCheckBox::toggled, this, [this] { ckbShowPasswordClick(); });
    connect(ui->ckbUseSystem, &QCheckBox::toggled, this, [this] { ckbUseSystemClick(); });
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTaskAccount::~TfrmTaskAccount() = default;

void TfrmTaskAccount::Load(const std::string& userName, const std::string& password) {
    ui->edUserName->setText(ToQ(userName));
    ui->edPassword->setText(ToQ(password));
    ui->ckbUseSystem->setChecked((userName.empty() && password.empty()) ||
                                 UUtf8::AsciiLower(userName) == "system");
    // Called directly because toggled is emitted only on a change; a box already in the right
    // state would leave the fields unadjusted.
    ckbUseSystemClick();
}

void TfrmTaskAccount::Read(std::string& userName, std::string& password) const {
    // The fields may still hold text while SYSTEM is checked, so they are not read then.
    if (ui->ckbUseSystem->isChecked()) {
        userName.clear();
        password.clear();
        return;
    }
    userName = FromQ(ui->edUserName->text());
    password = FromQ(ui->edPassword->text());
}

void TfrmTaskAccount::ckbShowPasswordClick() {
    ui->edPassword->setEchoMode(ui->ckbShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// Only disables the fields; their text stays and is usable again once the box is cleared.
void TfrmTaskAccount::ckbUseSystemClick() {
    const bool user = !ui->ckbUseSystem->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lblUserName, ui->edUserName, ui->lblPassword,
                                                      ui->edPassword, ui->ckbShowPassword})
        w->setEnabled(user);
}

bool EditTaskAccount(std::string& userName, std::string& password) {
    TfrmTaskAccount dialog(QApplication::activeWindow());
    dialog.Load(userName, password);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Read(userName, password);
    return true;
}

}  // namespace qm
