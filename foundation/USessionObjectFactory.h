#pragma once
#include <memory>
#include <string>

#include "foundation/UObject.h"
#include "foundation/UOutputer.h"
#include "foundation/USessionExecutor.h"
#include "foundation/UTaskSession.h"

namespace qm {

// Makes sessions, their runners and their sinks from a session file.
class TSessionObjectFactory : public TObject {
    QM_CLASS(TSessionObjectFactory)
public:
    // The extension is that of a registered kind of session file.
    virtual bool IsSessionFile(const std::string& fileName) = 0;
    // The session of the file's convert type, loaded.
    virtual std::unique_ptr<TTaskSession> LoadSession(const std::string& fileName) = 0;
    virtual std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& fileName) = 0;
    // A sink that logs into logFile.
    virtual std::unique_ptr<TOutputer> NewOutputer(const std::string& fileName,
                                                   const std::string& logFile) = 0;
};

}  // namespace qm
