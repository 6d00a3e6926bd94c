// The program's parts: a command-line run maps none of the window's libraries,
// the windowed road opens the window's module, and a missing part is said.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../formats/RunQuillmoor.h"
#include "../foundation/TempDir.h"
#include "ConsoleRun.h"
#include "app/UProgramModules.h"

namespace {

namespace fs = std::filesystem;

// The program at exe started in the folder with the extra environment (NAME=value), stderr into
// the file "stderr.txt" there; no display.
pid_t Start(const std::string& exe, const std::vector<std::string>& args, const std::string& folder,
            const std::vector<std::string>& environment = {}) {
    return StartQuillmoor(
        args, folder,
        [&environment] {
            for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
        },
        exe);
}

// The libraries of the window, of which a command-line run maps none.
const char* const kWindowLibraries[] = {"libQt6", "libqscintilla", "libX11", "libxcb", "libfontconfig",
                                        "libfreetype", "libharfbuzz", "libicu", "libGL", "libEGL",
                                        qm::kWindowModule};

TEST(ProgramModulesTest, CommandLineRunMapsNoWindowLibrary) {
    TTempDir dir;
    SqliteRows(dir.Path("t.db"), "create table T (ID integer, NAME text);");
    dir.Write("t.csv", "ID,NAME\r\n1,one\r\n");
    dir.Write("s.ldr", "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" +
                           dir.Path("t.csv") +
                           "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nSourceEncodingName=UTF-8\r\n"
                           "DestTable=T\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" +
                           dir.Path("t.db") + "\r\n");
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    const pid_t pid = Start(QM_QUILLMOOR_EXE, {"session=s.ldr", "logfile=run.log"}, dir.Path(""),
                            {"LD_PRELOAD=" QM_MAPS_AT_EXIT_MODULE, "QM_MAPS_AT_EXIT=" + dir.Path("maps.txt"),
                             // The sanitizer's runtime is then not the first library of the run.
                             "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"});
    ASSERT_EQ(Wait(pid), 0) << TTempDir::Read(dir.Path("stderr.txt")) << TTempDir::Read(dir.Path("run.log"));
    EXPECT_EQ(SqliteRows(dir.Path("t.db"), "select * from T"), "1|one\n");
    const std::string maps = TTempDir::Read(dir.Path("maps.txt"));
    // The maps are the run's: the engine and the database library are in them.
    ASSERT_NE(maps.find(qm::kEngineModule), std::string::npos) << maps;
    ASSERT_NE(maps.find("libsqlite3"), std::string::npos) << maps;
    for (const char* library : kWindowLibraries) EXPECT_EQ(maps.find(library), std::string::npos) << library;
    // Downloads and tunnels load their libraries when they are first used.
    for (const char* library : {"libcurl", "libssh", "libssl", "libcrypto"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << "\n" << maps;
}

TEST(ProgramModulesTest, WindowedRoadOpensTheWindowModule) {
    TTempDir dir;
    const pid_t pid = Start(QM_QUILLMOOR_EXE, {}, dir.Path(""), {"QT_QPA_PLATFORM=offscreen"});
    // The window's module, Qt's widgets and the display's plugin mapped: the application runs.
    const std::string mapsFile = "/proc/" + std::to_string(pid) + "/maps";
    std::string maps;
    bool opened = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !opened && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        maps = TTempDir::Read(mapsFile);
        opened = maps.find(qm::kWindowModule) != std::string::npos &&
                 maps.find("libQt6Widgets") != std::string::npos && maps.find("libqoffscreen") != std::string::npos;
        if (maps.empty()) break;  // it ended
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    EXPECT_TRUE(opened) << TTempDir::Read(dir.Path("stderr.txt")) << maps;
}

TEST(ProgramModulesTest, AMissingPartIsSaid) {
    // The program without its window's module, then without its engine.
    TTempDir dir;
    const fs::path built = fs::path(QM_QUILLMOOR_EXE).parent_path();
    fs::copy_file(QM_QUILLMOOR_EXE, dir.Path("quillmoor"));
    fs::copy_file(built / qm::kEngineModule, dir.Path(qm::kEngineModule));
    const pid_t windowless = Start(dir.Path("quillmoor"), {}, dir.Path(""), {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(Wait(windowless), 5);
    std::string err = TTempDir::Read(dir.Path("stderr.txt"));
    EXPECT_NE(err.find("quillmoor: The main window cannot be opened: " + dir.Path(qm::kWindowModule)), std::string::npos)
        << err;
    // The command line needs no window.
    EXPECT_EQ(Wait(Start(dir.Path("quillmoor"), {"--version"}, dir.Path(""))), 0)
        << TTempDir::Read(dir.Path("stderr.txt"));

    fs::remove(dir.Path(qm::kEngineModule));
    EXPECT_EQ(Wait(Start(dir.Path("quillmoor"), {"--version"}, dir.Path(""))), 5);
    err = TTempDir::Read(dir.Path("stderr.txt"));
    EXPECT_NE(err.find("quillmoor: cannot load the program's engine: " + dir.Path(qm::kEngineModule)), std::string::npos)
        << err;
}

}  // namespace
