// The engine's entry, which the launcher calls once it has hidden the secret arguments.
#include <csignal>
#include <type_traits>
#include <string>
#include <vector>

#include "app/UQuillmoor.h"
#include "app/UProgramModules.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFormatSettings.h"

extern "C" __attribute__((visibility("default"))) int QuillmoorEngineMain(const char* exePath, int count,
                                                                         const char* const* params) {
    static_assert(std::is_same_v<decltype(&QuillmoorEngineMain), qm::TEngineEntry>);
    // A command-line run that SIGINT or SIGTERM reaches from now on says "Stopped" and its totals.
    if (count > 0) qm::InstallStopSignals();
    // A peer that hangs up (a download, an SSH tunnel, an upload, a closed pipe) is an error of
    // that transfer, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    qm::TDebugHelper::Init();
    qm::SetFormatSettings(qm::TFormatSettings::FromLocale());
    return qm::QuillmoorMain(exePath, std::vector<std::string>(params, params + count));
}
