#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UFileLogAppender.h"
#include "foundation/UObject.h"

namespace qm {

// Base of the one application object of the process. It names the
// application after its executable and chooses between the command-line road
// (any parameter) and the windowed road, which it wraps with the update check,
// "exception.log" at error level and the error log of exception reports.
class TApp : public TObject {
    QM_CLASS(TApp)

public:
    // exePath names the application; params are the command-line parameters
    // (the program's own path not among them).
    TApp(const std::string& exePath, std::vector<std::string> params);
    ~TApp() override;
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    // Raises "TApp not create." when there is no instance.
    static TApp& GetInstance();
    // Whether an application object lives: asked without the exception GetInstance raises.
    static bool HasInstance();
    // True when the instance exists and took the windowed road.
    static bool IsGUIMode();

    virtual bool IsCommandLine() const { return !params_.empty(); }
    // Called once at the start of Run.
    virtual void Initialize() {}
    // Logs "Start " and the name, calls Initialize, then runs one road. An
    // Exception from the command-line road is logged at debug level and ends
    // it with exit code 5.
    virtual void Run();
    // The command-line road; its result is the process's exit code.
    virtual int RunCommandLine() { return 0; }
    // The windowed road: the product's main window and message loop.
    virtual void RunGUI() = 0;
    // The machine's description that exception reports carry.
    virtual std::string GetSystemInfo() const;
    // Starts the update check on its own thread; the windowed product
    // provides it, and without a window there is none.
    virtual void StartUpdateCheck() {}

    // For an exception that escaped an event handler of the window: logged at
    // error level, reported in windowed mode, then the error log is emptied.
    void HandleException(const std::exception& e);
    // "exception.log" at error level in the application's data subfolder.
    void CreateFileAppender();
    void StartLogging();
    void StopLogging();

    const std::vector<std::string>& Params() const { return params_; }

    std::string AppName;
    bool GUIMode = false;
    std::unique_ptr<TFileLogAppender> ExceptionLogAppender;
    int ExitCode = 0;

protected:
    // The product's class stores itself when constructed and clears it when destroyed.
    static void SetInstance(TApp* app);

private:
    std::vector<std::string> params_;
};

}  // namespace qm
