#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class frmTaskAccount;
}

namespace qm {

// The user tasks run as: the name from the password database, else the
// numeric user id.
std::string CurrentUserName();
// Whether the SYSTEM account (root's own crontab) may be chosen: an effective
// user id of 0. Tests install their own answer; null restores this one.
bool IsTaskAdministrator();
void SetTaskAdministratorTest(std::function<bool()> test);

// "Task Account Details": the account a scheduled task runs as.
class TfrmTaskAccount : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTaskAccount(QWidget* parent = nullptr);
    ~TfrmTaskAccount() override;

    // The boxes from the values; SYSTEM when both are empty or the user is "system".
    void Load(const std::string& userName, const std::string& password);
    // The entered account; both empty for SYSTEM.
    void Read(std::string& userName, std::string& password) const;

    void ckbShowPasswordClick();
    void ckbUseSystemClick();

    std::unique_ptr<Ui::frmTaskAccount> ui;
};

// Shows the dialog; on OK the values hold the entered account (both empty for
// SYSTEM) and the result is true, on Cancel they stay as they were.
bool EditTaskAccount(std::string& userName, std::string& password);

}  // namespace qm
