#pragma once
// The kernel's list of the file locks held on one file, for tests that check
// which locks survive what.

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

// Each lock on the file as /proc/locks lists it, without the line's number:
// "OFDLCK ADVISORY READ -1 fe:01:1234 128 128". Empty when the file is missing.
inline std::vector<std::string> LocksOn(const std::string& path) {
    std::vector<std::string> locks;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return locks;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream in("/proc/locks");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, type, pid, file;
        fields >> number >> kind;
        if (kind == "->") fields >> kind;  // a waiter
        fields >> mode >> type >> pid >> file;
        if (file == id) locks.push_back(line.substr(line.find(kind)));
    }
    return locks;
}
