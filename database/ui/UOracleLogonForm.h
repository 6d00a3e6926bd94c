#pragma once
#include <memory>

#include "database/ui/UDBLogonForm.h"

namespace Ui {
class OracleLogonForm;
}

namespace qm {

// The Oracle logon dialog: a net service name of the installed client ("OCI
// Connect") or host, port and SID ("TCP/IP Connect"), optionally through an
// SSH tunnel. A direct logon that the listener answers with ORA-12505 is
// tried again with the SID as a service name, then as a SID.
class TOracleLogonForm : public TDBLogonForm {
    Q_OBJECT
    QM_CLASS(TOracleLogonForm)
public:
    static inline const std::string OciConnect = "OCI Connect";
    static inline const std::string TcpConnect = "TCP/IP Connect";

    explicit TOracleLogonForm(QWidget* parent = nullptr);
    ~TOracleLogonForm() override;

    void FillAliases();
    void rgProtocolClick();
    void chkUseSSHClick();
    bool IsTcp() const;

    void ConnectionChanged() override;
    void Connect() override;
    bool Validate() override;
    std::string GetConnectErrorHint() override;
    void LoadFromOption(TDBLogonOption& option) override;
    void SaveToOption(TDBLogonOption& option) override;
    QWidget* DatabaseControl() const override;

    std::unique_ptr<Ui::OracleLogonForm> ui;

private:
    // One attempt with the server text; the error's message, empty on success.
    std::string TryConnect(const std::string& server);
};

}  // namespace qm
