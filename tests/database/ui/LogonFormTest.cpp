#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <map>

#include "database/UDBLogon.h"
#include "database/UOracleDBLogonOption.h"
#include "database/UQuillmoorClassInit.h"
#include "database/USqliteDBLogonOption.h"
#include "database/ui/UDatabaseUIInit.h"
#include "database/ui/UOracleLogonForm.h"
#include "database/ui/USqliteLogonForm.h"
#include "foundation/ui/UQtText.h"
#include "services/dac/oracle/UOciApi.h"
#include "services/dac/oracle/UOracleProvider.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/USpinEdit.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOracleLogonForm.h"
#include "ui_USqliteLogonForm.h"

using namespace qm;
using namespace qm::oci;
using namespace qm::test;

namespace {

// An Oracle client that logs on without a server: it records the connect
// texts it is given and fails the attaches it is told to fail.
struct TRecordingClient {
    std::vector<int> attachErrors;  // ORA- code per attach; 0 or missing: success
    // Its size before an attach is also the index into attachErrors.
    std::vector<std::string> attaches;
    // The text of the latest failure, kept by ServerAttach for the ErrorGet that follows.
    std::string error;
};
// The client functions are plain function pointers and cannot capture anything, so they reach the
// running test's recording through this pointer. It must be set before the first attach.
TRecordingClient* client = nullptr;
// Handles are just addresses in this array, and the functions below do not read through them. The
// handle type is the index, so it must stay below 16, and two handles of one type share an
// address.
char handles[16];

// A code used in attachErrors needs an entry here, as the lookup with at() throws for one that is
// missing.
const std::map<int, const char*> kMessages = {
    {12505, "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor\n"},
    {12514, "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor\n"},
    {1017, "ORA-01017: invalid username/password; logon denied\n"},
    {12154, "ORA-12154: TNS:could not resolve the connect identifier specified\n"}};

TOciApi RecordingApi() {
    // Entries not set below stay null. A logon that comes to call another client function needs
    // that function added here.
    TOciApi api{};
    api.EnvNlsCreate = [](OCIEnv** env, ub4, void*, void* (*)(void*, std::size_t),
                          void* (*)(void*, void*, std::size_t), void (*)(void*, void*), std::size_t, void**, ub2,
                          ub2) {
        *env = reinterpret_cast<OCIEnv*>(&handles[0]);
        return OCI_SUCCESS;
    };
    api.HandleAlloc = [](const void*, void** h, ub4 type, std::size_t, void**) {
        *h = &handles[type];
        return OCI_SUCCESS;
    };
    api.HandleFree = [](void*, ub4) { return OCI_SUCCESS; };
    // The code is worked out from the stored text by the provider's own parser, so number and
    // message cannot disagree.
    api.ErrorGet = [](void*, ub4, OraText*, sb4* code, OraText* buf, ub4 size, ub4) {
        std::strncpy(reinterpret_cast<char*>(buf), client->error.c_str(), size - 1);
        *code = UOracleProvider::ErrorCode(client->error);
        return OCI_SUCCESS;
    };
    api.AttrSet = [](void*, ub4, void*, ub4, ub4, OCIError*) { return OCI_SUCCESS; };
    api.ServerAttach = [](OCIServer*, OCIError*, const OraText* link, sb4 length, ub4) {
        // Taken before the attach is recorded, so the first attach is number 0. With {12505,
        // 12505, 1017} the third attach fails with 1017 and a fourth would succeed.
        const std::size_t attempt = client->attaches.size();
        // The text comes with a length, so it is copied by that and not up to a zero byte.
        client->attaches.emplace_back(reinterpret_cast<const char*>(link), length);
        const int code = attempt < client->attachErrors.size() ? client->attachErrors[attempt] : 0;
        if (code == 0) return OCI_SUCCESS;
        client->error = kMessages.at(code);
        return OCI_ERROR;
    };
    api.ServerDetach = [](OCIServer*, OCIError*, ub4) { return OCI_SUCCESS; };
    // Starting a session does not fail here, so a wrong password (1017) is also reported by
    // ServerAttach.
    api.SessionBegin = [](OCISvcCtx*, OCIError*, OCISession*, ub4, ub4) { return OCI_SUCCESS; };
    api.SessionEnd = [](OCISvcCtx*, OCIError*, OCISession*, ub4) { return OCI_SUCCESS; };
    api.TransRollback = [](OCISvcCtx*, OCIError*, ub4) { return OCI_SUCCESS; };
    return api;
}

class LogonFormTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        // Set before any form is built, so that settings are read from and written to the test's
        // folder. An Oracle home or alias file on the machine is kept out in the same way.
        env.Set("XDG_CONFIG_HOME", dir.Path("config"));
        env.Set("ORACLE_HOME", std::nullopt);
        env.Set("TNS_ADMIN", dir.Path("tns"));
        RegisterDatabaseClasses();
        InstallDatabaseDialogs();
    }

    // A form of the kind over the logon's parts, as the logon dialog builds it.
    template <class T>
    T* NewForm(TDBLogon& logon) {
        // The form is given pointers to parts of the logon, so the logon must live as long as the
        // form is used.
        T* form = BuildForm<T>();
        form->SetSSH(&logon.GetSSH());
        form->SetLogonOption(&logon.GetLogonOption());
        form->SetConnection(&logon.GetConnection());
        form->SetFormUseMode(TFormUseMode::fumSingleLogon);
        return form;
    }

    // Declared before the folder and so destroyed after it; the destructor puts the old values of
    // the variables back.
    TScopedEnv env;
    TTempDir dir;
};

class OracleLogonFormTest : public LogonFormTest {
protected:
    void SetUp() override {
        LogonFormTest::SetUp();
        // The recording and the replaced functions must be in place before the logon is created,
        // so that no call can reach a real Oracle client.
        client = &recording;
        ReplaceApi(&api);
        logonPtr = std::make_unique<TDBLogon>("Oracle");
    }
    void TearDown() override {
        // Disconnecting still calls the client functions, so it comes first, while they and the
        // recording are there. Only then may the logon, the function table and the pointer go.
        logon().Disconnect();
        logonPtr.reset();
        ReplaceApi(nullptr);
        client = nullptr;
        LogonFormTest::TearDown();
    }
    // The form on TCP/IP to db.example.com:1521:ORCL as scott.
    TOracleLogonForm* TcpForm() {
        TOracleLogonForm* form = NewForm<TOracleLogonForm>(logon());
        // Item 1 is "TCP/IP Connect" and item 0 is "OCI Connect". The port is left as the form
        // sets it, which is where the 1521 in the expected connect texts comes from.
        form->ui->rgProtocol->setItemIndex(1);
        form->ui->edtServer->setText("db.example.com");
        form->ui->edtDatabase->setText("ORCL");
        form->ui->edtUsername->setText("scott");
        form->ui->edtPassword->setText("tiger");
        return form;
    }

    TRecordingClient recording;
    // A member, because ReplaceApi gets its address and the table has to last until TearDown.
    TOciApi api = RecordingApi();
    std::unique_ptr<TDBLogon> logonPtr;
    TDBLogon& logon() { return *logonPtr; }
};

// The same input in two forms: here ORCL is a SID in a full descriptor, below it is a service name
// in the short host:port/name form.
const std::string kSid =
    "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db.example.com)(PORT=1521))(CONNECT_DATA=(SID=ORCL)))";
const std::string kService = "db.example.com:1521/ORCL";

}  // namespace

TEST_F(OracleLogonFormTest, ChecksTheFieldsInOrder) {
    TOracleLogonForm* form = NewForm<TOracleLogonForm>(logon());
    Ui::OracleLogonForm& ui = *form->ui;
    // Empties the fields that may come filled in, so that each check is met.
    ui.cbbAliases->setCurrentText("");
    ui.edtPort->clear();
    ui.edtServer->clear();
    // Each step fills the field the message before asked for.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, "Please input Username"},
        {[&] { ui.edtUsername->setText("scott"); }, "Please input Password"},
        {[&] {
             ui.edtPassword->setText("tiger");
             // TCP/IP makes server, port and database required. A later step goes back to item 0,
             // where the alias is asked for and the still empty database field no longer matters.
             ui.rgProtocol->setItemIndex(1);
         },
         "Please input Server IP"},
        {[&] { ui.edtServer->setText("db"); }, "Please input Port"},
        {[&] { ui.edtPort->setText("1521"); }, "Please input Database"},
        {[&] { ui.rgProtocol->setItemIndex(0); }, "Please select or input Database"},
        {[&] {
             ui.cbbAliases->setCurrentText("ORCL");
             ui.chkUseSSH->setChecked(true);
             // Blanks alone count as empty, so the host is still asked for.
             ui.edSSHHost->setText("   ");
         },
         "Please input SSH Host Address."},
        {[&] { ui.edSSHHost->setText("gate"); }, "Please input SSH Username."},
        {[&] { ui.edSSHUserName->setText("me"); }, "Please input SSH Password."},
    };
    // The input builds up from step to step, so the order of the steps is that of the checks and
    // cannot be changed freely.
    for (const auto& [fill, message] : steps) {
        fill();
        // Cleared each time, so the comparison proves that exactly one message came from this
        // Validate.
        Dialogs->Clear();
        EXPECT_FALSE(form->Validate()) << message;
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{message});
    }
    // The failed check brought the SSH page to the front, where the missing field is.
    EXPECT_EQ(ui.pgc1->currentWidget(), ui.tsSSH);
    ui.edSSHPassword->setText("pw");
    Dialogs->Clear();
    EXPECT_TRUE(form->Validate());
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(OracleLogonFormTest, KeepsThePasswordAsTypedAndTrimsTheRest) {
    TOracleLogonForm* form = TcpForm();
    form->ui->edtUsername->setText("  scott ");
    form->ui->edtPassword->setText(" pw ");
    form->ui->edtServer->setText(" db.example.com ");
    form->ui->chkUseUnicode->setChecked(false);
    auto& option = static_cast<TOracleDBLogonOption&>(logon().GetLogonOption());
    form->SaveToOption(option);
    // Blanks may belong to a password, so they are kept, while those around the user name and
    // server are dropped.
    EXPECT_EQ(option.Password, " pw ");
    EXPECT_EQ(option.Username, "scott");
    EXPECT_EQ(option.Server, "db.example.com");
    EXPECT_EQ(option.Port, "1521");
    EXPECT_EQ(option.Protocol, "TCP/IP Connect");
    EXPECT_EQ(option.UseUnicode, "False");

    // And back: a port that is no number shows 1521.
    option.Port = "x";
    // The blank at the end belongs to the value and must come back unchanged in the combo box.
    option.Mode = "SYSDBA ";
    // A second form, so that nothing it shows can be left over from the typing above.
    TOracleLogonForm* other = NewForm<TOracleLogonForm>(logon());
    other->LoadFromOption(option);
    EXPECT_EQ(other->ui->edtPort->text(), "1521");
    EXPECT_EQ(other->ui->edtPassword->text(), " pw ");
    EXPECT_EQ(other->ui->cbbConnectAs->currentText(), "SYSDBA ");
    EXPECT_EQ(other->ui->rgProtocol->itemText(), "TCP/IP Connect");
    // With TCP/IP the database field takes the place of the alias list.
    EXPECT_TRUE(other->ui->edtDatabase->isVisibleTo(other));
    EXPECT_FALSE(other->ui->cbbAliases->isVisibleTo(other));
}

TEST_F(OracleLogonFormTest, RetriesAnUnknownSidAsAServiceThenAsASid) {
    struct Case {
        const char* name;
        std::vector<int> errors;
        std::vector<std::string> attaches;
        const char* error;  // "" when the logon succeeds
    };
    // An unknown SID (12505) leads to the service name, and an unknown service (12514) leads back
    // to the SID. In the last case the attaches are the SID with 12505, the service with 12505,
    // the service with 12514, then the SID with success. A wrong password (1017) ends the
    // attempts, since another name would not help.
    const Case cases[] = {
        {"connected at once", {}, {kSid}, ""},
        {"wrong password at once: no retry", {1017}, {kSid}, "ORA-01017"},
        {"ORA-12505, then the service name with a wrong password: stops there",
         {12505, 12505, 1017},
         {kSid, kService, kService},
         "ORA-01017"},
        {"ORA-12505, the service unknown, then the SID connects",
         {12505, 12505, 12514, 0},
         {kSid, kService, kService, kSid},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns to the same object, so the client pointer stays valid while the attaches and
        // errors start afresh.
        recording = TRecordingClient();
        recording.attachErrors = c.errors;
        logon().Disconnect();
        TOracleLogonForm* form = TcpForm();
        const std::string error = RaisedText([&] { form->DoConnect(); });
        // Compares the whole list, so one attempt too many fails as well as a wrong text.
        EXPECT_EQ(recording.attaches, c.attaches);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(form->StatusText(), "Cannot Connect.");
        } else {
            EXPECT_EQ(error, "(no exception)");
            EXPECT_EQ(form->StatusText(), "Connected.");
        }
    }
}

TEST_F(OracleLogonFormTest, OciWithoutAClientHintsAtTcp) {
    TOracleLogonForm* form = NewForm<TOracleLogonForm>(logon());
    EXPECT_EQ(form->StatusText(), "Not Connected.");
    EXPECT_EQ(form->windowTitle(), "Logon - Quillmoor");
    form->ui->cbbAliases->setCurrentText("ORCL_ALIAS");
    form->ui->edtUsername->setText("scott");
    form->ui->edtPassword->setText("tiger");
    // The form is still on its first protocol, OCI, where the alias is handed to the client to
    // resolve.
    recording.attachErrors = {12154};
    const std::string error = RaisedText([&] { form->DoConnect(); });
    // The line feed that ends the client's message is gone, and the hint follows after a CR LF.
    EXPECT_EQ(error,
              "ORA-12154: TNS:could not resolve the connect identifier specified\r\nCan not connect with protocol "
              "\"OCI Connect\", please try with protocol \"TCP/IP Connect\".");
    EXPECT_EQ(form->StatusText(), "Cannot Connect.");
}

TEST_F(LogonFormTest, SqliteLogonIsRememberedAmongTheRecentDatabases) {
    const std::string file = dir.Path("new.db");
    {
        TDBLogon logon("Sqlite");
        TSqliteLogonForm* form = NewForm<TSqliteLogonForm>(logon);
        // Empty because the settings folder is new for this test.
        EXPECT_EQ(form->ui->cbbRecentDatabases->count(), 0);
        EXPECT_FALSE(form->Validate());
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please select or input Database"});
        // The blanks around the path must be trimmed, as the second form is expected to show the
        // bare path.
        form->ui->edtDatabase->setFileName(ToQ(" " + file + " "));
        form->ConnectClick();
        EXPECT_TRUE(logon.IsConnected());
        EXPECT_EQ(form->StatusText(), "Connected.");
        EXPECT_EQ(form->result(), QDialog::Accepted);
        logon.Disconnect();
    }
    // A new logon and form share nothing with the first pair but the saved settings, so what they
    // show was read back from there.
    TDBLogon again("Sqlite");
    TSqliteLogonForm* form = NewForm<TSqliteLogonForm>(again);
    ASSERT_EQ(form->ui->cbbRecentDatabases->count(), 1);
    // Looks for the path inside the entry, so the entry may hold other text as well.
    EXPECT_NE(FromQ(form->ui->cbbRecentDatabases->itemText(0)).find(file), std::string::npos);
    EXPECT_EQ(FromQ(form->ui->edtDatabase->fileName()), file);

    form->HelpClick();
    ASSERT_FALSE(Dialogs->Calls().empty());
    EXPECT_EQ(Dialogs->Calls().back().Kind, TRecordingDialogs::TKind::OpenDocument);
    const std::string help = Dialogs->Calls().back().Text;
    // The start of the address depends on where the program lies, so the comparison begins at
    // "/help/".
    EXPECT_EQ(help.substr(help.find("/help/")), "/help/logon/sqlite_logon.html");
}

TEST_F(LogonFormTest, TheLogonDialogConnectsAndCloses) {
    TDBLogon logon("Sqlite");
    const std::string file = dir.Path("dialog.db");
    Later([&] {
        auto* form = qobject_cast<TSqliteLogonForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->ui->edtDatabase->setFileName(ToQ(file));
        form->ui->btnConnect->click();
        // A failed connect leaves the dialog open, and LoginByDialog would then not return;
        // rejecting it turns that into a failed check.
        if (form->isVisible()) form->reject();
    });
    EXPECT_TRUE(logon.LoginByDialog());
    EXPECT_TRUE(logon.IsConnected());
    logon.Disconnect();
}

TEST_F(LogonFormTest, AnUnknownHostKeyIsPutToTheUser) {
    THostKeyInfo key;
    key.Fingerprint = "SHA256:abc";
    key.Bits = 256;
    // The answer has to be given before the question, because ConfirmHostKey asks and returns in
    // one call.
    Dialogs->Answer(TModalResult::OK);
    EXPECT_TRUE(ConfirmHostKey(key));
    Dialogs->Answer(TModalResult::Cancel);
    EXPECT_FALSE(ConfirmHostKey(key));
    ASSERT_EQ(Dialogs->Calls().size(), 2u);
    EXPECT_EQ(Dialogs->Calls()[0].Text,
              "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: "
              "SHA256:abc.\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?");
    EXPECT_EQ(Dialogs->Calls()[0].Buttons, unsigned(mbOK | mbCancel));
}

// The form as it is drawn: each caption and field on show lies whole inside the form, none covers
// another, every caption has room for its text, and the user name is drawn in its field.
TEST_F(OracleLogonFormTest, DrawsEachFieldWholeAndTheUserNameInIt) {
    TOracleLogonForm* form = NewForm<TOracleLogonForm>(logon());
    form->ui->edtUsername->setText("scott");
    form->show();
    // Geometry and visibility are settled once the form is shown and its pending events have run,
    // so the measuring waits for that.
    ProcessEvents();
    ASSERT_FALSE(form->grab().isNull());

    std::vector<QWidget*> shown;
    for (QWidget* control : form->findChildren<QWidget*>()) {
        // Containers such as pages and group boxes are left out, since they would overlap the
        // controls inside them.
        const bool field = qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
                           qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractButton*>(control);
        // The parts Qt makes inside a control (a combo box's edit, a tab bar's scroll buttons) are unnamed.
        if (field && control->isVisible() && !control->objectName().isEmpty() &&
            !control->objectName().startsWith("qt_"))
            shown.push_back(control);
    }
    // Controls have different parents, so their positions are brought to the form's coordinates
    // before they are compared.
    const auto placed = [form](const QWidget* control) {
        return QRect(control->mapTo(form, QPoint(0, 0)), control->size());
    };
    // With an empty list the loop below would pass without checking anything.
    EXPECT_GE(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i]->objectName().toStdString();
        EXPECT_TRUE(form->rect().contains(placed(shown[i]))) << name;
        // Starting after i compares each pair once and no control with itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(placed(shown[i]).intersects(placed(shown[j])))
                << name << " covers " << shown[j]->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(shown[i])) {
            // The & marks the shortcut letter and is not drawn, so it is taken out before the text
            // is measured.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().remove('&')),
                      label->contentsRect().width()) << name;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(shown[i])) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << name;
        }
    }

    QLineEdit* user = form->ui->edtUsername;
    // The field is drawn with the name, empty, and with the name again. The first two must differ,
    // or the name is not visible; the last must equal the first, so the difference comes from the
    // text and not from chance changes in drawing.
    const QImage named = user->grab().toImage();
    user->clear();
    const QImage empty = user->grab().toImage();
    user->setText("scott");
    EXPECT_FALSE(named.isNull());
    EXPECT_NE(named, empty);
    EXPECT_EQ(user->grab().toImage(), named);
}
