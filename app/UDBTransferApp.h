#pragma once
#include <memory>
#include <string>
#include <vector>

#include "database/UDBObjectFactory.h"
#include "database/UDBTransferObjectFactory.h"
#include "session/UConvertApp.h"

namespace qm {

// The application of the database transfer tools: it owns the DB objects of
// the source and target database kinds (one shared object when the product
// says so) and a convert factory bound to each side's connection, publishes
// them process-wide, and runs the command-line processor.
class TDBTransferApp : public TConvertApp {
    QM_CLASS(TDBTransferApp)
public:
    using TConvertApp::TConvertApp;
    ~TDBTransferApp() override;

    // Raises "TDBTransferApp not create." when there is no such application.
    static TDBTransferApp& GetInstance();

    // The kinds, then the DB objects (none for an empty kind), the two convert
    // factories bound to their connections, and the four process-wide references.
    void CreateDBObjects() override;
    // Frees the DB objects (a shared one once) and the convert factories, and
    // clears the process-wide references.
    void FreeDBObjects() override;
    // The system text, then a "Source DB Version: " and a "Dest DB Version: "
    // line for each side whose connection is open.
    std::string GetSystemInfo() const override;
    // The command-line processor's run; its exit code.
    int RunCommandLine() override;
    TDBLogonOption* GetSourceLogonOption() override;
    TDBLogonOption* GetTargetLogonOption() override;

    // Set SourceDBKind and TargetDBKind.
    virtual void SetSourceDBKind() = 0;
    virtual void SetTargetDBKind() = 0;
    // Source and target are one DB object.
    virtual bool SharesDBObject() = 0;

    std::string SourceDBKind;
    std::string TargetDBKind;
    std::unique_ptr<TDBObjectFactory> SourceDB;
    TDBObjectFactory* TargetDB = nullptr;  // SourceDB itself when shared
    std::unique_ptr<TDBTransferObjectFactory> SourceConvertFactory;
    std::unique_ptr<TDBTransferObjectFactory> TargetConvertFactory;

private:
    std::unique_ptr<TDBObjectFactory> ownTargetDB_;  // when not shared
};

}  // namespace qm
