/*
 * Checks the progress line and the messages that TConsoleProgressMonitor writes to a file
 * descriptor. TPipedMonitor hands it the write end of a pipe and a clock kept in a variable, so a
 * test moves time by adding milliseconds and then compares the exact bytes. Reading drains the
 * pipe, so a check sees just what was written since the one before.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "foundation/UConsoleProgressMonitor.h"

using namespace qm;

namespace {

// A monitor writing into a pipe, on a clock the test moves.
struct TPipedMonitor {
    // The comma operator opens the pipe before fds[1] is passed on, since the monitor is built
    // before the constructor body runs.
    TPipedMonitor(bool showProgress) : monitor((Open(), fds[1]), showProgress) {
        monitor.Prefix = "qm: ";
        monitor.Clock = [this] { return now; };
    }
    ~TPipedMonitor() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Open() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0); }
    std::string Written() {
        std::string text;
        char buffer[4096];
        // The read end does not block, so read() returns -1 on a drained pipe and ends the loop
        // instead of waiting.
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    // Must stay ahead of monitor: members are initialised in this order, and placed after it the
    // -1 values would overwrite the descriptors that Open() stored.
    int fds[2] = {-1, -1};
    double now = 1000;
    TConsoleProgressMonitor monitor;
};

}  // namespace

TEST(ConsoleProgressMonitor, ProgressTexts) {
    TPipedMonitor piped(true);
    TConsoleProgressMonitor& m = piped.monitor;
    struct Case {
        std::int64_t total, position;
        double elapsedMs;
        const char* text;
    } cases[] = {
        {1000, 250, 2000, "250 / 1000 records  25 %  125 records/s  elapsed 00:00:02  remaining 00:00:06"},
        {1000, 0, 0, "0 / 1000 records  0 %  0 records/s  elapsed 00:00:00"},
        {1000, 1200, 1000, "1200 / 1000 records  100 %  1200 records/s  elapsed 00:00:01  remaining 00:00:00"},
        {-1, 5000, 3000, "5000 / > 5000 records  1666 records/s  elapsed 00:00:03"},
        {0, 0, 10, "0 / 0 records  0 records/s  elapsed 00:00:00"},
    };
    // 250 records in 2000 ms are 125 a second, so the 750 left take 6 s.
    for (const Case& c : cases) {
        m.SetTotal(c.total);
        EXPECT_EQ(m.ProgressText(c.position, c.elapsedMs), c.text);
    }
}

TEST(ConsoleProgressMonitor, OneLineRewrittenAtMostEveryTenthOfASecondAndErasedBeforeText) {
    TPipedMonitor piped(true);
    TConsoleProgressMonitor& m = piped.monitor;
    m.StartTime = piped.now;
    m.SetTotal(-1);
    m.Progress(0);
    piped.now += 50;
    m.Progress(10);  // too soon: not drawn
    piped.now += 60;
    // 110 ms after the first draw: 20 records in 0.11 s are 181.8 a second, cut to 181.
    m.Progress(20);
    EXPECT_EQ(piped.Written(),
              "\r\x1b[K0 / > 0 records  0 records/s  elapsed 00:00:00"
              "\r\x1b[K20 / > 20 records  181 records/s  elapsed 00:00:00");
    // Other text erases the line first; CR LF inside becomes LF.
    m.WriteLine("Error\r\nat line 3");
    EXPECT_EQ(piped.Written(), "\r\x1b[Kqm: Error\nat line 3\n");
    m.WriteLine("next");
    EXPECT_EQ(piped.Written(), "qm: next\n");
    piped.now += 100;
    m.Progress(30);
    m.Done(30);
    EXPECT_EQ(piped.Written(), "\r\x1b[K30 / > 30 records  142 records/s  elapsed 00:00:00\r\x1b[K");
    m.Reset();
    EXPECT_EQ(piped.Written(), "");
}

TEST(ConsoleProgressMonitor, NoProgressLineWhenNotATerminal) {
    TPipedMonitor piped(false);
    TConsoleProgressMonitor& m = piped.monitor;
    m.SetTotal(10);
    m.Progress(0);
    piped.now += 500;
    m.Progress(5);
    m.Done(10);
    m.WriteLine("Total Convert Records: 10");
    EXPECT_EQ(piped.Written(), "qm: Total Convert Records: 10\n");
}
