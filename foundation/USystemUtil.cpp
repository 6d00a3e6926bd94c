/*
 * Answers questions about the machine, the user's folders and settings, and executables, and runs
 * shell commands. Folder look-ups build a path from the environment or the home folder and then
 * create it when missing, so asking for one can change the disk. Version and architecture texts
 * come from the system's own files, the build constants or the head of an executable, and the two
 * configured program paths are read under a settings key made from the running executable's name.
 * Failures mostly come back as an empty or default text; GetAppDataSubfolder raises instead, and
 * so does GetExceptionLogPath through it.
 */
#include "foundation/USystemUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BuildVersion.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UFormatSettings.h"
#include "foundation/URegistryUtil.h"
#include "platform/registry/URegistry.h"

namespace qm::USystemUtil {

namespace fs = std::filesystem;

namespace {

// HOME wins when it is set and not empty; otherwise the user database is asked. The result is
// empty when neither knows the folder, and callers that build a path from it test for that.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr ? pw->pw_dir : "";
}

// The folder exists afterwards, or the empty text.
std::string Ensure(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder itself is tested, not the result of create_directories, which is false as well
    // when the folder was already there.
    return fs::is_directory(folder, ec) ? folder : std::string();
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from the user's folder settings.
std::string DocumentsFromUserDirs() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, here and in AppDataPath.
    const std::string config = xdg != nullptr && xdg[0] == '/' ? xdg : HomeFolder() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // Searching back from position 0 can match only at the start of the line, so commented-out
        // entries are passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The 5 is the length of "$HOME": with the home folder /home/u, "$HOME/Documents" becomes
        // "/home/u/Documents".
        if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
        // A value that is not an absolute path is passed over, and a later entry may still supply
        // one.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

// Where the application-data folder is, whether or not it exists.
std::string AppDataPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// The key follows the executable's file name, so a renamed executable reads other settings.
std::string UserKey() {
    return "Software\\Brennick\\" + UFileUtil::ExtractFileNameWithoutExt(GetExePath());
}

}  // namespace

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
        // written and a new one opened: it's becomes 'it'\''s'. An empty text gives '', which the
        // shell still takes as an argument.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string GetExePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

bool IsRunningExe(const std::string& fileName) {
    std::error_code ec;
    // Compares the files and not the spelling of their paths, so a link to the executable counts
    // too. The error is tested after the call that sets it; a missing file gives false.
    return !fileName.empty() && fs::equivalent(fileName, GetExePath(), ec) && !ec;
}

std::string GetOSVersionText() {
    std::string name;
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        name = line.substr(12);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
    }
    utsname u{};
    ::uname(&u);
    if (name.empty()) name = u.sysname;
    int major = 0, minor = 0, build = 0;
    // Reads the leading numbers of the kernel release: "6.1.0-18-amd64" gives 6, 1 and 0. Numbers
    // that are not there stay 0.
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
    // The pointer size covers machine names without "64" in them, since a 64-bit process needs a
    // 64-bit system.
    const bool is64 = std::strstr(u.machine, "64") != nullptr || sizeof(void*) == 8;
    return name + " (Version " + std::to_string(major) + "." + std::to_string(minor) + ", Build " +
           std::to_string(build) + ", " + (is64 ? "64-bit Edition" : "32-bit Edition") + ")";
}

bool IsOS64Bit() {
    return GetOSVersionText().find("64") != std::string::npos;
}

std::string GetOSArchitecture() {
    return IsOS64Bit() ? "x64" : "x86";
}

// Tells the width of this build, not of the machine: a 32-bit build says "x86" even where
// GetOSArchitecture says "x64".
std::string GetAppArchitecture() {
    return sizeof(void*) == 8 ? "x64" : "x86";
}

std::string GetAppVersionText() {
    return std::string(QM_VERSION) + " (" + GetAppArchitecture() + ")";
}

std::string GetAccessPath() {
    return URegistryUtil::ReadUserString(UserKey(), "AccessPath");
}

std::string GetExcelPath() {
    return URegistryUtil::ReadUserString(UserKey(), "ExcelPath");
}

std::string GetAccessVersion() {
    const std::string path = GetAccessPath();
    // Without this test an unset path would reach GetExeVersionText and come back as its failure
    // text instead of empty.
    return path.empty() ? std::string() : GetExeVersionText(path);
}

std::string GetExcelVersion() {
    const std::string path = GetExcelPath();
    return path.empty() ? std::string() : GetExeVersionText(path);
}

std::string GetAccessArchitecture() {
    return GetExeArchitecture(GetAccessPath());
}

std::string GetExcelArchitecture() {
    return GetExeArchitecture(GetExcelPath());
}

std::string GetExeVersionText(const std::string& fileName) {
    // Tested first, because only the running program's version is known, from its build constants.
    if (IsRunningExe(fileName))
        return "v" + std::to_string(QM_VERSION_MAJOR) + "." + std::to_string(QM_VERSION_MINOR) + "." +
               std::to_string(QM_VERSION_PATCH) + " build 0";
    if (::access(fileName.c_str(), R_OK) != 0)
        return "GetFileVersionInfo failed: (" + std::to_string(errno) + ") " + std::strerror(errno);
    return {};
}

std::string GetExeArchitecture(const std::string& fileName) {
    // Four bytes of ELF signature and the class byte, where 2 means 64-bit. The signature below is
    // written as two literals because 'E' is a hex digit and would be taken into the \x7F escape.
    // A file too short for five bytes counts as "x86".
    char head[5] = {};
    std::ifstream in(fileName, std::ios::binary);
    if (in && in.read(head, 5) &&
        std::memcmp(head,
                    "\x7F"
                    "ELF",
                    4) == 0 &&
        head[4] == 2)
        return "x64";
    return "x86";
}

std::string GetAppDataFolder() {
    return Ensure(AppDataPath());
}

std::string GetMyDocumentsFolder() {
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    // The first source that names a folder decides. When that folder cannot be created the result
    // is empty, and the later sources are not tried.
    if (env != nullptr && env[0] == '/') return Ensure(env);
    const std::string fromSettings = DocumentsFromUserDirs();
    if (!fromSettings.empty()) return Ensure(fromSettings);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : Ensure(home + "/Documents");
}

std::string GetAppDataSubfolder(const std::string& name) {
    // The plain path is taken, not GetAppDataFolder's result, so that the message below can name
    // the folder even when its parent could not be created.
    const std::string base = AppDataPath();
    const std::string folder = base + "/" + name;
    std::error_code ec;
    if (!base.empty() && !Ensure(base).empty() && !fs::is_directory(folder, ec))
        ::mkdir(folder.c_str(), 0777);
    // The folder's existence decides, not the result of mkdir, so it does no harm if another
    // process creates it first. An empty base is refused, as the path would then lie directly
    // under the root.
    if (base.empty() || !fs::is_directory(folder, ec)) throw Exception("Cannot create \"" + folder + "\"");
    return folder + "/";
}

std::string GetExceptionLogPath(const std::string& name) {
    // The program's own name, in whatever case its file has, keeps its log in
    // its one settings folder: folder names of the settings compare without case.
    const bool ours = name.size() == kSettingsFolder.size() &&
                      std::equal(name.begin(), name.end(), kSettingsFolder.begin(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
    // The folder is created by this call, and its exception passes through; the log file itself is
    // not touched.
    return GetAppDataSubfolder(ours ? std::string(kSettingsFolder) : name) + "exception.log";
}

std::string RunCommand(const std::string& command, const std::string& folder,
                       const std::vector<std::string>& args) {
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> argvText = {"sh", "-c", command, "sh"};
    // The second "sh" above becomes $0, so the first of args is $1.
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of argvText, which must not change from here until the
    // child has started.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copies that dup2 makes as
    // standard output and error do not carry the flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // A child that fails here or in execv leaves through _exit, which runs none of the
        // parent's exit handlers and does not write its buffered output a second time. The caller
        // then gets an empty text.
        if ((!folder.empty() && ::chdir(folder.c_str()) != 0) || ::dup2(fds[1], 1) < 0 ||
            ::dup2(fds[1], 2) < 0)
            ::_exit(127);
        ::execv("/bin/sh", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        // The end comes only when every write end is closed, which is why the parent has just
        // closed its own. A background process that keeps the output open holds up the return.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Waiting comes after reading, since a child facing a full pipe would never exit. It clears
    // away the ended child; the status is not used, so a failing command still returns its output.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return UCharsetUtil::Decode(output, UCharsetUtil::TTextEncoding::Utf8);
}

// Two tables are read because IPv6 sockets are listed apart from IPv4 ones. One that cannot be
// opened gives no lines and is passed over.
bool IsPortListening(int port) {
    // Local address "0100007F:1F90", state 0A (listening), in the kernel's socket tables.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // Skips the column headings.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (!(fields >> slot >> local >> remote >> state)) continue;
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos || state != "0A") continue;
            // The port is the hexadecimal part after the last colon: "1F90" is 8080.
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) return true;
        }
    }
    return false;
}

std::string GetSystemLanguageName() {
    locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    // The environment may name a locale that is not installed; the "C" locale then stands in, so
    // that the calls below have a valid one.
    if (loc == static_cast<locale_t>(nullptr))
        loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Both texts are copied because the returned pointers belong to the locale, which is freed
    // before the function returns.
    std::string language = ::nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc);
    const std::string territory = ::nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc);
    std::string name = language;
    if (!territory.empty() && territory != "ISO") name += " (" + territory + ")";
    if (language.empty() || language == "i18n") {
        name = "C";
        // The usual order of precedence: the first variable that is set and not empty names the
        // locale, and "C" remains when there is none.
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(var); value != nullptr && value[0] != '\0') {
                name = value;
                break;
            }
    }
    ::freelocale(loc);
    return name.substr(0, 255);
}

char GetDefaultDecimalSeparator() {
    return TFormatSettings::LocaleDecimalSeparator();
}

// An unset variable and an empty one look the same to the caller.
std::string GetEnvVar(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

// Reads the stored user settings and not the process environment, so it can differ from GetEnvVar.
// Registry errors give the empty text; other exceptions pass through.
std::string GetUserEnvVar(const std::string& name) {
    try {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("Environment") || !reg.ValueExists(name)) return {};
        return reg.ReadString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

}  // namespace qm::USystemUtil
