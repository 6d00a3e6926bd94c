#pragma once
#include <memory>
#include <string>
#include <vector>

#include "database/UDBLogonOption.h"
#include "foundation/UDataApp.h"
#include "session/UBatchFileCreator.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/USessionManager.h"

namespace qm {

// The application of the conversion tools: for its whole life it owns the
// session object factory, the database objects (through its descendant), the
// batch-file creator and the session manager, and it publishes the factory
// and the date-time text setting process-wide.
//
// Make the one application with Create<TProduct>(...): the constructor
// registers the instance, then AfterConstruction builds the parts through
// the descendant's hooks (a base constructor cannot reach overrides).
class TConvertApp : public TDataApp {
    QM_CLASS(TConvertApp)
public:
    // Raises EAbort when an application already exists, leaving it as it is.
    TConvertApp(const std::string& exePath, std::vector<std::string> params);
    // Frees the factory, the session manager and the batch-file creator. The
    // descendant frees its database objects (FreeDBObjects) in its own
    // destructor, which runs first.
    ~TConvertApp() override;

    template <class T, class... Args>
    static std::unique_ptr<T> Create(Args&&... args) {
        auto app = std::make_unique<T>(std::forward<Args>(args)...);
        app->AfterConstruction();
        return app;
    }
    // The factory, the database objects, the published settings, the
    // batch-file creator and the session manager, in that order. A failure
    // is logged and reported once (a window shows it; without one it is only
    // logged), then EAbort is raised.
    void AfterConstruction();

    // Raises "TConvertApp not create." when there is no application.
    static TConvertApp& GetInstance();

    // Creates the database objects of the source and target kinds and
    // publishes them.
    virtual void CreateDBObjects() = 0;
    virtual void FreeDBObjects() = 0;
    // Stores the product's factory in SessionObjectFactory.
    virtual void CreateSessionObjectFactory() = 0;
    virtual bool UseFixedDateTimeText() { return false; }
    // The logon settings of the source and target database, or null.
    virtual TDBLogonOption* GetSourceLogonOption() = 0;
    virtual TDBLogonOption* GetTargetLogonOption() = 0;
    // The batch-file creator, given the two logons for its dialog.
    virtual std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* sourceLogon,
                                                                   TDBLogonOption* targetLogon) = 0;

    std::unique_ptr<TConvertSessionObjectFactory> SessionObjectFactory;
    std::unique_ptr<TSessionManager> SessionManager;
    std::unique_ptr<TBatchFileCreator> BatchFileCreator;
};

}  // namespace qm
