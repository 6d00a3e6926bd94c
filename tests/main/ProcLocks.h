#pragma once
// The kernel's list of the file locks held on one file, for tests that check
// which locks survive what.

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

// The whole of /proc/locks in one read: the kernel walks its lock list once per
// read call, so a list read in pieces while other processes lock and unlock
// can show a line twice or miss one.
inline std::string ProcLocksText() {
    for (size_t size = 1 << 20;; size *= 2) {
        const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        std::string text(size, '\0');
        const ssize_t got = read(fd, text.data(), size);
        close(fd);
        if (got < 0) return {};
        if (static_cast<size_t>(got) < size) {
            text.resize(static_cast<size_t>(got));
            return text;
        }
    }
}

// Each lock on the file as /proc/locks lists it, without the line's number:
// "OFDLCK ADVISORY READ -1 fe:01:1234 128 128", sorted, each kind once (two
// equal lines say nothing more than one). Empty when the file is missing.
inline std::vector<std::string> LocksOn(const std::string& path) {
    std::vector<std::string> locks;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return locks;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::istringstream in(ProcLocksText());
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, type, pid, file;
        fields >> number >> kind;
        if (kind == "->") fields >> kind;  // a waiter
        fields >> mode >> type >> pid >> file;
        if (file == id) locks.push_back(line.substr(line.find(kind)));
    }
    std::sort(locks.begin(), locks.end());
    locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
    return locks;
}
