#include "app/UDBTransferApp.h"

#include "app/UDBTransferCmdLineProcessor.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBTransferGlobalStore.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

std::string VersionLine(const char* label, const TDBObjectFactory* object) {
    if (!object || !object->GetLogon().IsConnected()) return {};
    return std::string("\r\n") + label + object->GetConnection().ServerVersion();
}

}  // namespace

TDBTransferApp::~TDBTransferApp() {
    FreeDBObjects();
}

TDBTransferApp& TDBTransferApp::GetInstance() {
    auto* app = TApp::HasInstance() ? dynamic_cast<TDBTransferApp*>(&TApp::GetInstance()) : nullptr;
    if (!app) throw Exception("TDBTransferApp not create.");
    return *app;
}

void TDBTransferApp::CreateDBObjects() {
    SetSourceDBKind();
    SetTargetDBKind();
    if (!SourceDBKind.empty()) SourceDB = std::make_unique<TDBObjectFactory>(SourceDBKind);
    if (SharesDBObject()) {
        TargetDB = SourceDB.get();
    } else if (!TargetDBKind.empty()) {
        ownTargetDB_ = std::make_unique<TDBObjectFactory>(TargetDBKind);
        TargetDB = ownTargetDB_.get();
    }
    SourceConvertFactory = std::make_unique<TDBTransferObjectFactory>();
    TargetConvertFactory = std::make_unique<TDBTransferObjectFactory>();
    if (SourceDB) SourceConvertFactory->SetConnection(&SourceDB->GetConnection());
    if (TargetDB) TargetConvertFactory->SetConnection(&TargetDB->GetConnection());
    SourceDBObject = SourceDB.get();
    TargetDBObject = TargetDB;
    SourceConvertObjectFactory = SourceConvertFactory.get();
    TargetConvertObjectFactory = TargetConvertFactory.get();
}

void TDBTransferApp::FreeDBObjects() {
    if (SourceDBObject == SourceDB.get()) SourceDBObject = nullptr;
    if (TargetDBObject == TargetDB) TargetDBObject = nullptr;
    if (SourceConvertObjectFactory == SourceConvertFactory.get()) SourceConvertObjectFactory = nullptr;
    if (TargetConvertObjectFactory == TargetConvertFactory.get()) TargetConvertObjectFactory = nullptr;
    SourceConvertFactory.reset();
    TargetConvertFactory.reset();
    TargetDB = nullptr;
    ownTargetDB_.reset();
    SourceDB.reset();
}

std::string TDBTransferApp::GetSystemInfo() const {
    return TConvertApp::GetSystemInfo() + VersionLine("Source DB Version: ", SourceDB.get()) +
           VersionLine("Dest DB Version: ", TargetDB);
}

int TDBTransferApp::RunCommandLine() {
    TDBTransferCmdLineProcessor processor(Params());
    processor.SetSessionObjectFactory(SessionObjectFactory.get());
    processor.SetSourceDBObject(SourceDB.get());
    processor.SetTargetDBObject(TargetDB);
    processor.Process();
    return processor.ExitCode;
}

TDBLogonOption* TDBTransferApp::GetSourceLogonOption() {
    return SourceDB ? &SourceDB->GetLogon().GetLogonOption() : nullptr;
}

TDBLogonOption* TDBTransferApp::GetTargetLogonOption() {
    return TargetDB ? &TargetDB->GetLogon().GetLogonOption() : nullptr;
}

}  // namespace qm
