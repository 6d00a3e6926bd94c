#pragma once
// Looking into the packages the writer makes: member names and texts through Python's own zip
// reader, and scripts run by Debian's python3 with openpyxl.
#include <string>

#include "tests/excel/component/XlsxFixture.h"

namespace qm::test {

// Runs a Python script with the arguments; its output.
inline std::string Py(const std::string& script, const std::string& args) {
    TTempDir dir;
    const std::string file = dir.Write("script.py", script);
    return Run("/usr/bin/python3 '" + file + "' " + args);
}

// The member names of a ZIP file in their order, one a line.
inline std::string Members(const std::string& path) {
    return Py("import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)\n", "'" + path + "'");
}

// One member's text.
inline std::string Member(const std::string& path, const std::string& name) {
    // Lines end in CR alone; dropped here so that tests can search across them.
    return Py("import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode('utf-8')"
              ".replace('\\r', ''))\n",
              "'" + path + "' '" + name + "'");
}

}  // namespace qm::test
