#include <csignal>
#include <string>
#include <vector>

#include "app/UQuillmoor.h"
#include "app/main/USecretArguments.h"
#ifdef QM_WITH_UI
#include "app/ui/UQuillmoorGUI.h"
#endif
#include "foundation/UDebugHelper.h"
#include "foundation/UFormatSettings.h"
#include "foundation/USystemUtil.h"

int main(int argc, char** argv) {
    // Before anything else: from here on ps and /proc show no password of the command line.
    std::vector<std::string> params = qm::TakeArgumentsHidingSecrets(argc, argv);
    // A command-line run that SIGINT or SIGTERM reaches from now on says "Stopped" and its totals.
    if (!params.empty()) qm::InstallStopSignals();
    // A peer that hangs up (a download, an SSH tunnel, an upload, a closed pipe) is an error of
    // that transfer, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    qm::TDebugHelper::Init();
    qm::SetFormatSettings(qm::TFormatSettings::FromLocale());
    std::string exe = qm::USystemUtil::GetExePath();
    if (exe.empty()) exe = argv[0];
#ifdef QM_WITH_UI
    qm::InstallQuillmoorGUI();
#endif
    return qm::QuillmoorMain(exe, std::move(params));
}
