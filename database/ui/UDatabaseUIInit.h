#pragma once
#include "platform/ssh/USshClient.h"

namespace qm {

class TDBLogon;

// The window's side of database access: the logon forms by kind, the logon
// dialog, the create-table window, and the question about an unknown SSH
// host key for the tunnels of the program's DB objects. Called once at the
// windowed start-up (and by tests).
void InstallDatabaseDialogs();
// Takes them back, and frees the logon forms of the program's DB objects:
// they belong to the window, and a widget must go before the application.
void UninstallDatabaseDialogs();

// Shows the logon form of the logon's kind modally; the form connects.
void ShowLogonDialog(TDBLogon& logon);
// "The authenticity of server can not be verified. ..." with OK and Cancel; true for OK.
bool ConfirmHostKey(const THostKeyInfo& key);

}  // namespace qm
