/*
 * Runs TFileDownloader against loopback HTTP servers and checks the file on disk, the progress
 * calls and the error text after success, failure, a stop and a refused target. The tests download
 * into a TTempDir and most list the folder afterwards, so a leftover partial file shows up as well
 * as a damaged target. TRecordingMonitor keeps what the downloader reports, while Body and Chunked
 * build answers with known content and framing. Stops are issued from inside callbacks, so they
 * land at a fixed point of a download without a second thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/web/UFileDownloader.h"
#include "foundation/UMockProgressMonitor.h"
#include "tests/platform/http/LoopbackHttpServer.h"

using namespace qm;
using qm::test::TLoopbackHttpServer;
using qm::test::TLoopbackRequest;
namespace fs = std::filesystem;

namespace {

// Keeps the calls in one list per kind, so the order within a kind can be checked but not the
// order between kinds.
class TRecordingMonitor : public TProgressMonitor {
public:
    void SetTotal(std::int64_t total) override { Totals.push_back(total); }
    void Progress(std::int64_t position) override { Positions.push_back(position); }
    void Done(std::int64_t position) override { Dones.push_back(position); }
    void Reset() override { ++Resets; }
    void SetTitle(const std::string&) override {}
    void SetStatus(const std::string& status) override { Statuses.push_back(status); }

    std::vector<std::int64_t> Totals, Positions, Dones;
    std::vector<std::string> Statuses;
    int Resets = 0;
};

// A fresh folder per use, removed afterwards; other test processes run at the same time.
struct TTempDir {
    TTempDir() {
        // mkdtemp overwrites the X characters in place, so it needs a writable string, which then
        // holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "qm_downloader_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        Path = pattern;
    }
    // remove_all deletes a symbolic link itself and does not follow it. A copy of this object
    // would remove the same folder a second time, so the tests keep it as a plain local.
    ~TTempDir() { fs::remove_all(Path); }
    fs::path Path;
};

// A missing file reads as an empty string, just like an empty one, so tests that care about the
// difference also look at Entries.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the caller goes on.
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Body(std::size_t size) {
    std::string body(size, '\0');
    // The pattern runs a, h, o, v, c (4 * 7 % 26 = 2) and repeats after 26 bytes, so most lost or
    // shifted pieces change the content.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
    return body;
}

// Frames the body as HTTP chunks: the size in hex, the data, and a chunk of size zero as the end
// mark. 16384 bytes are announced as 4000, and a body of 1 << 20 bytes makes 64 such chunks. An
// empty body gives the end mark alone; chunk must not be 0, or the loop would not advance.
std::string Chunked(const std::string& body, std::size_t chunk) {
    std::string r = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        r += size + piece + "\r\n";
    }
    return r + "0\r\n\r\n";
}

}  // namespace

TEST(FileDownloader, ProgressInBytesOrPseudoPositions) {
    struct Case {
        const char* name;
        std::string body;
        std::string response;
        // Decides the scale expected below: bytes up to the body size, or pseudo positions against
        // a total of 100.
        bool sizeKnown;
        // A lower bound, since the number of reports depends on how the data arrives. The 20 for
        // the chunked body is enough to see the wrap: 5 to 95 are 19 positions, and the 20th is
        // 85.
        std::size_t minPositions;
        bool existing;  // the target holds an older file
    };
    const std::string big = Body(1 << 20);
    const std::string mid = Body(100000);
    // The answer without a length ends when the connection closes. The empty body counts as size
    // unknown, so its total is 100 and not 0.
    const Case cases[] = {
        {"content-length", mid, TLoopbackHttpServer::Response("200 OK", mid), true, 2, true},
        {"chunked", big, Chunked(big, 16384), false, 20, false},
        {"until close", mid, "HTTP/1.0 200 OK\r\n\r\n" + mid, false, 2, false},
        {"empty", "", TLoopbackHttpServer::Response("200 OK", ""), false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTempDir temp;
        const fs::path& dir = temp.Path;
        const fs::path target = dir / "orders.csv";
        if (c.existing) WriteAll(target, "an older download");
        TLoopbackHttpServer server([&](const TLoopbackRequest&) { return c.response; });
        TRecordingMonitor monitor;
        TFileDownloader downloader;
        downloader.SetProgressMonitor(&monitor);
        std::size_t pumps = 0;
        downloader.SetProcessMessages([&] { ++pumps; });

        const double before = TProgressMonitor::TickCount();
        downloader.Download(server.Url("/orders.csv"), target.string());

        EXPECT_EQ(ReadAll(target), c.body);
        // Nothing but the target may remain, so any working file has to be gone by now.
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"orders.csv"});
        const std::int64_t total = c.sizeKnown ? static_cast<std::int64_t>(c.body.size()) : 100;
        EXPECT_EQ(monitor.Resets, 1);
        EXPECT_EQ(monitor.Totals, std::vector<std::int64_t>{total});
        EXPECT_EQ(monitor.Dones, std::vector<std::int64_t>{total});
        EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Complete."});
        EXPECT_GE(monitor.StartTime, before);
        // An assertion, because back() below must not be called on an empty list.
        ASSERT_GE(monitor.Positions.size(), c.minPositions);
        // Messages are processed at least once for each reported position, which keeps a window
        // responsive during the transfer.
        EXPECT_GE(pumps, monitor.Positions.size());
        if (c.sizeKnown) {
            EXPECT_TRUE(std::is_sorted(monitor.Positions.begin(), monitor.Positions.end()));
            EXPECT_EQ(monitor.Positions.back(), total);
        } else {
            // 5, 10, ... 90, 95, then back to 85, 90, 95 and round again.
            std::int64_t expected = 0;
            for (std::size_t i = 0; i < monitor.Positions.size(); ++i) {
                expected = expected > 90 ? 85 : expected + 5;
                ASSERT_EQ(monitor.Positions[i], expected) << "position " << i;
            }
        }
        // One request per download: no probing for the size beforehand and no second try.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].Header("User-Agent"),
                  "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0");
    }
}

TEST(FileDownloader, FailureLeavesTheTargetAsItWas) {
    int closedPort;
    {
        // Obtains a port on which nothing listens: the server takes one, its number is kept, and
        // the end of the block closes it again.
        TLoopbackHttpServer gone([](const TLoopbackRequest&) { return std::string(); });
        closedPort = gone.Port();
    }
    TLoopbackHttpServer server([](const TLoopbackRequest& r) -> std::string {
        if (r.Target == "/missing.csv")
            return TLoopbackHttpServer::Response("404 Not Found", "<html>gone</html>");
        // Leaving HTTP through a redirect has to end in an exception, as does the file URL in the
        // table.
        if (r.Target == "/to-ftp")
            return "HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1/a.csv\r\nContent-Length: 0\r\n\r\n";
        // Promises 100000 bytes but sends 5000, so the download fails after data has already
        // arrived.
        return "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + Body(5000);
    });
    struct Case {
        std::string url;
        std::string message;  // empty: any
    };
    // For an HTTP error the message is the status line, not the page sent with it.
    const Case cases[] = {
        {server.Url("/missing.csv"), "HTTP/1.1 404 Not Found"},
        {server.Url("/to-ftp"), ""},
        {server.Url("/truncated.csv"), ""},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/a.csv", ""},
        {"file:///etc/hostname", ""},
    };
    for (const auto& c : cases) {
        // Each failure runs twice: without an older file the folder must stay empty, with one its
        // content must be unchanged.
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(c.url + (existing ? " over an older file" : ""));
            const TTempDir temp;
            const fs::path& dir = temp.Path;
            const fs::path target = dir / "a.csv";
            if (existing) WriteAll(target, "older");
            TRecordingMonitor monitor;
            TFileDownloader downloader;
            downloader.SetProgressMonitor(&monitor);
            try {
                downloader.Download(c.url, target.string());
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                if (!c.message.empty()) {
                    EXPECT_EQ(std::string(e.what()), c.message);
                }
                EXPECT_FALSE(std::string(e.what()).empty());
            }
            ASSERT_FALSE(monitor.Positions.empty());
            // The position goes back to 0 even if part of the data had come in, and Done is not
            // called.
            EXPECT_EQ(monitor.Positions.back(), 0);
            EXPECT_EQ(monitor.Statuses.back(), "Download Failed.");
            EXPECT_TRUE(monitor.Dones.empty());
            if (existing) {
                EXPECT_EQ(ReadAll(target), "older");
                EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.csv"});
            } else {
                EXPECT_TRUE(Entries(dir).empty());
            }
        }
    }
}

TEST(FileDownloader, StopCancelsAndKeepsTheOlderFile) {
    // 4 MiB, so that the transfer is still under way when messages are processed. The server's
    // handler refers to this string, so it is declared before the server.
    const std::string body = Body(4 << 20);
    TLoopbackHttpServer server(
        [&](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", body); });
    const TTempDir temp;
    const fs::path& dir = temp.Path;
    const fs::path target = dir / "big.csv";
    WriteAll(target, "older");
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetProgressMonitor(&monitor);
    bool stopNow = true;
    downloader.SetProcessMessages([&] {
        if (stopNow) downloader.Stop();  // a click on Stop, handled while the transfer runs
    });

    // A stop is not an error: Download returns normally, and only the status and the untouched
    // file tell it from a success.
    downloader.Download(server.Url("/big.csv"), target.string());
    EXPECT_EQ(monitor.Positions.back(), 0);
    EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Stopped."});
    EXPECT_TRUE(monitor.Dones.empty());
    EXPECT_EQ(ReadAll(target), "older");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"big.csv"});

    // The next download starts afresh.
    stopNow = false;
    downloader.Download(server.Url("/big.csv"), target.string());
    // The monitor still holds the status of the stopped run, so only the last entry is compared.
    EXPECT_EQ(monitor.Statuses.back(), "Download Complete.");
    EXPECT_EQ(ReadAll(target), body);
}

// The window's Stop sets the work's cancel flag and stops the downloader from the GUI thread: one
// that lands as the download begins, before the transfer has cleared its own abort for the new
// request, still stops it.
TEST(FileDownloader, AStopAsTheDownloadBeginsStopsIt) {
    TLoopbackHttpServer server([](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", "late"); });
    const TTempDir temp;
    const fs::path target = temp.Path / "a.csv";
    WriteAll(target, "older");
    TFileDownloader downloader;
    std::atomic<bool> cancel{false};
    // Declared after the flag it points to, so the scope ends before the flag does.
    const UCancel::TScope scope(&cancel);
    struct TStopOnReset : TRecordingMonitor {
        std::function<void()> OnReset;
        // Reset is the hook because the downloader calls it before any data comes. The base
        // version is not called, so Resets stays 0 here.
        void Reset() override { OnReset(); }
    } monitor;
    // Has to be set before Download, as calling an empty std::function throws.
    monitor.OnReset = [&] {
        cancel = true;
        downloader.Stop();
    };
    downloader.SetProgressMonitor(&monitor);
    downloader.Download(server.Url("/a.csv"), target.string());
    EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Stopped."});
    EXPECT_EQ(ReadAll(target), "older");
}

TEST(FileDownloader, OnlyRegularFilesAreReplaced) {
    TLoopbackHttpServer server(
        [](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", "x"); });
    const TTempDir temp;
    const fs::path& dir = temp.Path;
    fs::create_directory(dir / "folder");
    // A file inside the folder shows at the end that neither the folder nor the link to it was
    // emptied or replaced.
    WriteAll(dir / "folder" / "inside.txt", "kept");
    // Opening a pipe for writing waits for a reader, so a downloader that opened the target before
    // checking its type could hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The link leads to a folder, and the error is expected to name the path as given, not where
    // it leads.
    fs::create_directory_symlink(dir / "folder", dir / "link");
    TFileDownloader downloader;  // no monitor: nothing to report to
    for (const char* name : {"folder", "pipe", "link"}) {
        SCOPED_TRACE(name);
        const std::string target = (dir / name).string();
        try {
            downloader.Download(server.Url("/x"), target);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot replace \"" + target + "\": it is not a regular file");
        }
    }
    // The target is checked before the network is used, so no request may have reached the server.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "link", "pipe"}));
    EXPECT_EQ(ReadAll(dir / "folder" / "inside.txt"), "kept");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}
