// Streams that share one unnamed file: each reads back exactly what it wrote, however their
// writes interleave and from however many threads, all of them hold one descriptor, and nothing
// of them stays once they are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "excel/base/XLSFileStreams.h"
#include "tests/foundation/TempDir.h"
#include "tests/foundation/ThreadCount.h"

namespace qm {
namespace {

// The bytes stream `index` writes in step `step`: lengths that cross the stretches of others.
std::string Piece(int index, int step) {
    const std::size_t length = 1 + static_cast<std::size_t>((index * 7919 + step * 104729) % 9000);
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + (index + step + i) % 26);
    return bytes;
}

std::string ReadAll(TStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

TEST(SharedUnnamedFile, StreamsReadBackWhatTheyWroteThroughOneDescriptor) {
    TTempDir dir;
    const int before = test::UnnamedFileCount();
    {
        constexpr int kStreams = 300, kSteps = 6;
        std::vector<std::unique_ptr<TStream>> streams;
        std::vector<std::string> expected(kStreams);
        for (int i = 0; i < kStreams; ++i) {
            streams.push_back(OpenSharedUnnamedFile(dir.Path("")));
            ASSERT_NE(streams.back(), nullptr);
        }
        // Round by round, so that each stream's bytes lie in many stretches between the others'.
        for (int step = 0; step < kSteps; ++step)
            for (int i = 0; i < kStreams; ++i) {
                const std::string piece = Piece(i, step);
                streams[i]->WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
                expected[i] += piece;
            }
        EXPECT_EQ(test::UnnamedFileCount(), before + 1);
        for (int i = 0; i < kStreams; ++i) {
            ASSERT_EQ(streams[i]->GetSize(), static_cast<int64_t>(expected[i].size()));
            ASSERT_EQ(ReadAll(*streams[i]), expected[i]) << i;
        }
        // Reads from the middle, across stretches, and past the end.
        TStream& one = *streams[17];
        const std::string& all = expected[17];
        for (const std::size_t from : {std::size_t{0}, std::size_t{1}, all.size() / 3, all.size() - 5}) {
            std::string got(all.size(), '\0');
            one.SetPosition(static_cast<int64_t>(from));
            const int64_t n = one.Read(got.data(), static_cast<int64_t>(got.size()));
            ASSERT_EQ(n, static_cast<int64_t>(all.size() - from));
            EXPECT_EQ(got.substr(0, static_cast<std::size_t>(n)), all.substr(from));
            EXPECT_EQ(one.GetPosition(), static_cast<int64_t>(all.size()));
        }
        EXPECT_EQ(one.Read(&expected[0][0], 1), 0);
        // Written over in place across a stretch's end, then on past the end.
        const std::string over(std::min<std::size_t>(all.size(), 12000) - 100, '#');
        one.SetPosition(100);
        one.WriteBuffer(over.data(), static_cast<int64_t>(over.size()));
        std::string now = all;
        now.replace(100, over.size(), over);
        EXPECT_EQ(ReadAll(one), now);
        one.Seek(-10, soEnd);
        const std::string tail(50, '$');
        one.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
        now.replace(now.size() - 10, 10, tail);
        EXPECT_EQ(ReadAll(one), now);
        // Half of them go; the others are whole.
        for (int i = 0; i < kStreams; i += 2) streams[i].reset();
        for (int i = 1; i < kStreams; i += 2) {
            if (i == 17) continue;
            ASSERT_EQ(ReadAll(*streams[i]), expected[i]) << i;
        }
    }
    EXPECT_EQ(test::UnnamedFileCount(), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("")));
}

TEST(SharedUnnamedFile, StreamsOfManyThreadsKeepTheirBytesApart) {
    TTempDir dir;
    constexpr int kThreads = 6, kEach = 20, kSteps = 8;
    std::vector<std::vector<std::unique_ptr<TStream>>> streams(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) streams[t].push_back(OpenSharedUnnamedFile(dir.Path("")));
            for (int step = 0; step < kSteps; ++step)
                for (int i = 0; i < kEach; ++i) {
                    const std::string piece = Piece(t * kEach + i, step);
                    streams[t][i]->WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
                }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            std::string expected;
            for (int step = 0; step < kSteps; ++step) expected += Piece(t * kEach + i, step);
            ASSERT_EQ(ReadAll(*streams[t][i]), expected) << t << " " << i;
        }
}

// A file that can not grow (a full disk) makes a write short, with errno set, and leaves what
// the other streams wrote as it was.
TEST(SharedUnnamedFile, AWriteTheDiskRefusesIsShort) {
    TTempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto first = OpenSharedUnnamedFile(dir.Path(""));
        auto second = OpenSharedUnnamedFile(dir.Path(""));
        const std::string bytes(15000, 'x'), more(15000, 'y');
        int failed = 0;
        if (first->Write(bytes.data(), 15000) != 15000) failed |= 1;
        errno = 0;
        const int64_t n = second->Write(more.data(), 15000);
        if (n >= 15000 || errno == 0) failed |= 2;
        if (second->GetSize() != std::max<int64_t>(n, 0)) failed |= 4;
        if (ReadAll(*first) != bytes) failed |= 8;
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qm
