/*
 * Hands the database layer callbacks for its windows and takes them back on uninstall; a logon
 * form is created by name on first use and then kept in its logon.
 */
#include "database/ui/UDatabaseUIInit.h"

#include "database/UCreateTableCommand.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/ui/UCreateTableDlg.h"
#include "database/ui/UDBLogonForm.h"
#include "foundation/URttiUtil.h"
#include "platform/ui/UDialogService.h"

namespace qm {

// An answer other than OK refuses the key.
bool ConfirmHostKey(const THostKeyInfo& key) {
    return Dialogs().MessageDlg(TSSHConnection::HostKeyQuestion(key), TMsgDlgType::Confirmation, mbOK | mbCancel) ==
           TModalResult::OK;
}

void ShowLogonDialog(TDBLogon& logon) {
    if (!logon.LogonForm) {
        // A DBType of "Oracle" gives "UOracleLogonForm.TOracleLogonForm", a name that
        // RegisterLogonForms must have registered.
        const std::string kind = logon.DBType;
        logon.LogonForm = TRttiUtil::CreateObject("U" + kind + "LogonForm.T" + kind + "LogonForm");
    }
    auto* form = TRttiUtil::CastTo<TObject, TDBLogonForm>(logon.LogonForm.get());
    logon.GetSSH().OnConfirmHostKey = ConfirmHostKey;
    // The tunnel and the option go in before SetConnection, which can fill the fields from the
    // option at once.
    form->SetSSH(&logon.GetSSH());
    form->SetLogonOption(&logon.GetLogonOption());
    form->SetConnection(&logon.GetConnection());
    form->SetFormUseMode(TFormUseMode::fumSingleLogon);
    form->exec();
}

void InstallDatabaseDialogs() {
    RegisterLogonForms();
    TDBLogon::SetLogonDialog(ShowLogonDialog);
    TCreateTableCommand::SetShowDialog(ShowCreateTableDialog);
    // Either object may be null and is then skipped.
    for (TDBObjectFactory* object : {SourceDBObject, TargetDBObject})
        if (object) object->GetLogon().GetSSH().OnConfirmHostKey = ConfirmHostKey;
}

void UninstallDatabaseDialogs() {
    TDBLogon::SetLogonDialog(nullptr);
    TCreateTableCommand::SetShowDialog(nullptr);
    for (TDBObjectFactory* object : {SourceDBObject, TargetDBObject})
        if (object) object->GetLogon().LogonForm.reset();
}

}  // namespace qm
