#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/UDataApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFormatSettings.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

namespace {

// The application until the product's own class exists: both roads only say
// that they are not there yet.
class TStartApp : public qm::TDataApp {
    QM_CLASS(TStartApp)

public:
    TStartApp(const std::string& exePath, std::vector<std::string> params)
        : TDataApp(exePath, std::move(params)) {
        SetInstance(this);
    }
    ~TStartApp() override { SetInstance(nullptr); }

    int RunCommandLine() override { return NotYet("The command line is not built yet."); }
    void RunGUI() override { ExitCode = NotYet("The main window is not built yet."); }

private:
    int NotYet(const std::string& message) {
        qm::TLog::Global().Info(message);
        std::fprintf(stderr, "%s: %s\n", AppName.c_str(), message.c_str());
        return IsCommandLine() ? 5 : 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qm::TDebugHelper::Init();
    qm::SetFormatSettings(qm::TFormatSettings::FromLocale());
    std::string exe = qm::USystemUtil::GetExePath();
    if (exe.empty()) exe = argv[0];
    TStartApp app(exe, std::vector<std::string>(argv + 1, argv + argc));
    try {
        app.Run();
    } catch (const std::exception& e) {
        qm::TLog::Global().Error(e.what());
        std::fprintf(stderr, "%s: %s\n", app.AppName.c_str(), e.what());
        return 5;
    }
    return app.ExitCode;
}
