#include "session/ui/UConvertSessionExecuteController.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "database/UDBGlobalStore.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "session/ui/UConvertExecuteUIPackage.h"

namespace qm {

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : Executor(std::make_unique<TConvertSessionExecutor>()), Outputer(std::make_unique<TProgressConvertOutputer>()) {
    Executor->SetOutputer(Outputer.get());
    // The record loop calls this at most every 100 ms: Stop and repaints get through.
    Executor->Converter->SetProcessMessages([] { QCoreApplication::processEvents(); });
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::InitUI(TUIPackage* package) {
    const TOutputUIPackage& output = *CastPartPackage<TConvertExecuteUIPackage>(package)->OutputPackage;
    Outputer->SetControls(output.ConvertBar, output.MessageLabel, output.NotifyLabel, output.PercentLabel,
                          output.OutputMemo);
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
    Session = session;
    Executor->SetSession(session);
}

bool TConvertSessionExecuteController::Run() { return ConnectLogons() && StartRun(); }

void TConvertSessionExecuteController::Stop() {
    Executor->Stop();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("QuillmoorConvert Stop"));
}

bool TConvertSessionExecuteController::ConnectLogons() {
    bool result = true;
    if (SourceDBObject) result = SourceDBObject->GetLogon().EnsureConnected();
    if (TargetDBObject && result) result = TargetDBObject->GetLogon().EnsureConnected();
    return result;
}

bool TConvertSessionExecuteController::StartRun() {
    Outputer->SetLogFile(Session->MiscOptions->LogFile);
    Outputer->Reset();
    Outputer->Output("Converting...");
    return Executor->Execute();
}

}  // namespace qm
