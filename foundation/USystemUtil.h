#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::USystemUtil {

// The text in single quotes for /bin/sh, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// The path of the running executable.
std::string GetExePath();
// True when the file is the running executable.
bool IsRunningExe(const std::string& fileName);

// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)".
std::string GetOSVersionText();
bool IsOS64Bit();
std::string GetOSArchitecture();
std::string GetAppArchitecture();
// The program's version and " (x64)".
std::string GetAppVersionText();

// Paths that the user's settings name (key "Software\Brennick\" + the
// executable's name); this program reads them and never writes them.
std::string GetAccessPath();
std::string GetExcelPath();
std::string GetAccessVersion();
std::string GetExcelVersion();
std::string GetAccessArchitecture();
std::string GetExcelArchitecture();
// "v1.0.0 build 0" for the running program; empty for another existing file
// (no version information here); the failure text for a file that cannot be read.
std::string GetExeVersionText(const std::string& fileName);
// "x64" for a 64-bit executable, "x86" otherwise (also for a missing file).
std::string GetExeArchitecture(const std::string& fileName);

// $XDG_CONFIG_HOME (default ~/.config), created when missing; empty when it
// cannot be found.
std::string GetAppDataFolder();
// $XDG_DOCUMENTS_DIR, else the user's folder settings, else ~/Documents;
// created when missing.
std::string GetMyDocumentsFolder();
// The application-data folder + "/" + name + "/", created (one level) when
// missing; raises "Cannot create "<path>"" when it cannot be.
std::string GetAppDataSubfolder(const std::string& name);
// The program's settings folder under the application-data folder.
inline constexpr std::string_view kSettingsFolder = "Quillmoor";
// "exception.log" in the name's subfolder; the program's own name, in any
// case, gives its settings folder.
std::string GetExceptionLogPath(const std::string& name);

// Runs the command through /bin/sh -c in `folder` (the current one when empty)
// with standard output and standard error in one pipe and standard input
// inherited; returns all it wrote, or the empty text when it cannot start.
// `args` reach the command as "$1", "$2", ...: text from outside goes there,
// never into the command.
std::string RunCommand(const std::string& command, const std::string& folder,
                       const std::vector<std::string>& args = {});
// True when a local TCP socket listens on the port.
bool IsPortListening(int port);

// "English (United States)" for the default locale; the locale's name when the
// system has no language name for it.
std::string GetSystemLanguageName();
char GetDefaultDecimalSeparator();
// Empty when unset.
std::string GetEnvVar(const std::string& name);
// The value under the user's "Environment" settings key; empty when missing.
std::string GetUserEnvVar(const std::string& name);

}  // namespace qm::USystemUtil
