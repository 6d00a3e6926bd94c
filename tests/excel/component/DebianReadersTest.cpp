// The readers we check our workbooks with are Debian's, as scripts/install-deps.sh installs them
// on a new machine (Pillow with them, without which openpyxl passes over a drawing's pictures):
// a copy installed by pip shadows them (in /usr/local or the user's site folder), and a test
// that passes with another reader can fail on a fresh machine. And every test and script that
// runs Python names Debian's own interpreter, never the first python3 on the PATH (which may be
// another installation without these packages).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/excel/component/XlsxFixture.h"

namespace qm {
namespace {

TEST(DebianReaders, OpenpyxlXlrdAndPillowAreTheDebianPackages) {
    // Pillow too: openpyxl resolves a drawing's pictures only when it is there.
    for (const auto& [module, package] : {std::pair<std::string, std::string>{"openpyxl", "python3-openpyxl"},
                                          {"xlrd", "python3-xlrd"},
                                          {"PIL", "python3-pil"}}) {
        SCOPED_TRACE(module);
        const std::string seen = test::Run("/usr/bin/python3 -c 'import " + module + "; print(" + module +
                                           ".__file__); print(" + module + ".__version__)'");
        const std::string version = test::Run("dpkg-query -W -f '${Version}' " + package);
        const std::string file = seen.substr(0, seen.find('\n'));
        EXPECT_EQ(file.rfind("/usr/lib/python3/dist-packages/" + module + "/", 0), 0u)
            << seen << "a copy of " << module << " outside Debian's package shadows " << package
            << " (remove it: pip uninstall " << module << ")";
        // Debian's version is the upstream one with a Debian revision after it.
        const std::string imported = seen.substr(seen.find('\n') + 1, seen.size() - seen.find('\n') - 2);
        EXPECT_EQ(version.rfind(imported + "-", 0), 0u) << package << " " << version << ", imported " << imported;
    }
}

TEST(DebianReaders, EveryPythonRunNamesDebiansInterpreter) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QM_FIXTURES_DIR).parent_path().parent_path();
    // How a run of another python3 would be written.
    const char* const kOther[] = {"#!/usr/bin/env python3",
                                  "\"python3 ",
                                  "'python3 ",
                                  "(python3 ",
                                  "COMMAND python3",
                                  "PYTHON=python3",
                                  "find_program(QM_PYTHON3 python3)"};
    std::string found;
    for (const char* folder : {"tests", "fuzz", "scripts", "excel", "cmake"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || entry.path().filename() == "DebianReadersTest.cpp") continue;
            if (ext != ".cpp" && ext != ".h" && ext != ".py" && ext != ".sh" && ext != ".txt" &&
                ext != ".cmake")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const char* other : kOther) {
                if (text.str().find(other) != std::string::npos)
                    found += fs::relative(entry.path(), root).string() + ": " + other + "\n";
            }
        }
    }
    for (const char* file : {"test.sh", "run.sh", "CMakeLists.txt"}) {
        std::ifstream in(root / file);
        std::stringstream text;
        text << in.rdbuf();
        for (const char* other : kOther)
            if (text.str().find(other) != std::string::npos) found += std::string(file) + ": " + other + "\n";
    }
    EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace qm
