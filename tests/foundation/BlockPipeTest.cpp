#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UBlockPipe.h"
#include "foundation/UCancel.h"
#include "tests/foundation/ThreadCount.h"

using namespace qm;

namespace {

// What a pipe's worker was given, block by block, and on which thread.
struct TSink {
    std::mutex Lock;
    std::string Bytes;
    std::vector<std::size_t> Sizes;
    std::vector<std::thread::id> Threads;
    TBlockPipe::TConsume Consume() {
        return [this](const char* bytes, std::size_t count) {
            std::lock_guard lock(Lock);
            Bytes.append(bytes, count);
            Sizes.push_back(count);
            Threads.push_back(std::this_thread::get_id());
        };
    }
};

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
}

}  // namespace

// Every byte arrives once and in order, whatever the sizes written in; a whole that never fills
// a block is consumed by Close on the caller's thread, without a worker.
TEST(BlockPipeTest, KeepsOrderAndStartsWorkerOnlyForFullBlocks) {
    struct TCase {
        std::size_t Total;
        std::size_t Piece;
        bool Worker;
    };
    for (const TCase& c : {TCase{0, 1, false}, TCase{63, 5, false}, TCase{64, 64, true}, TCase{1000, 7, true},
                           TCase{100000, 4093, true}, TCase{5000, 5000, true}}) {
        SCOPED_TRACE(std::to_string(c.Total) + " in pieces of " + std::to_string(c.Piece));
        TSink sink;
        const std::string bytes = Pattern(c.Total);
        {
            TBlockPipe pipe(64, 2, sink.Consume());
            for (std::size_t at = 0; at < bytes.size(); at += c.Piece)
                pipe.Write(bytes.data() + at, std::min(c.Piece, bytes.size() - at));
            EXPECT_EQ(pipe.Running(), c.Worker);
            pipe.Close();
            EXPECT_FALSE(pipe.Running());
            EXPECT_EQ(pipe.Handed(), static_cast<int64_t>(c.Total));
        }
        EXPECT_EQ(sink.Bytes, bytes);
        for (std::size_t size : sink.Sizes) EXPECT_LE(size, 64u);
        if (!c.Worker) {
            for (const std::thread::id& id : sink.Threads) EXPECT_EQ(id, std::this_thread::get_id());
        }
    }
}

// Drain returns once every byte written so far is consumed; the pipe goes on afterwards.
TEST(BlockPipeTest, DrainWaitsForEverythingHandedOver) {
    TSink sink;
    TBlockPipe pipe(16, 1, [&](const char* bytes, std::size_t count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sink.Consume()(bytes, count);
    });
    const std::string first = Pattern(100);
    pipe.Write(first.data(), first.size());
    pipe.Drain();
    {
        std::lock_guard lock(sink.Lock);
        EXPECT_EQ(sink.Bytes, first);
    }
    pipe.Write("tail", 4);
    pipe.Close();
    EXPECT_EQ(sink.Bytes, first + "tail");
}

// A failure of the worker reaches the caller with its message, at the next hand-over, drain or
// close; nothing after it is consumed, and the same failure is raised again.
TEST(BlockPipeTest, WorkerFailureReachesCaller) {
    enum class TAt { Write, Drain, Close };
    for (const TAt at : {TAt::Write, TAt::Drain, TAt::Close}) {
        SCOPED_TRACE(static_cast<int>(at));
        std::atomic<int> consumed{0};
        TBlockPipe pipe(8, 1, [&](const char*, std::size_t) {
            if (++consumed == 2) throw Exception("No space left on device");
        });
        const std::string block(8, 'x');
        const auto raised = [&](auto&& step) {
            try {
                step();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "No space left on device");
                return true;
            }
            return false;
        };
        bool failed = false;
        if (at == TAt::Write) {
            for (int i = 0; i < 1000 && !failed; ++i)
                failed = raised([&] { pipe.Write(block.data(), block.size()); });
        } else {
            pipe.Write(block.data(), block.size());
            pipe.Write(block.data(), block.size());
            pipe.Write("x", 1);
            failed = raised([&] { at == TAt::Drain ? pipe.Drain() : pipe.Close(); });
        }
        EXPECT_TRUE(failed);
        EXPECT_TRUE(raised([&] { pipe.Close(); }));
        EXPECT_EQ(consumed, 2);
    }
}

// A failure consumed on the caller's thread (Close without a worker) is raised as it is.
TEST(BlockPipeTest, FailureWithoutWorkerIsRaisedByClose) {
    TBlockPipe pipe(64, 2, [](const char*, std::size_t) { throw Exception("Stream write error"); });
    pipe.Write("short", 5);
    EXPECT_FALSE(pipe.Running());
    try {
        pipe.Close();
        ADD_FAILURE() << "Close did not raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

// Given up midway, with the worker busy and blocks waiting, the pipe ends its worker without
// consuming what waits, without hanging, and leaves no thread behind.
TEST(BlockPipeTest, TeardownMidStreamNeitherHangsNorLeaks) {
    const int before = test::ThreadCount();
    for (const bool explicitStop : {false, true}) {
        std::atomic<bool> release{false};
        std::atomic<int> consumed{0};
        {
            TBlockPipe pipe(32, 3, [&](const char*, std::size_t) {
                ++consumed;
                while (!release) std::this_thread::sleep_for(std::chrono::microseconds(100));
            });
            const std::string block(32, 'y');
            // One block with the worker, two waiting.
            for (int i = 0; i < 3; ++i) pipe.Write(block.data(), block.size());
            pipe.Write("half", 4);
            EXPECT_TRUE(pipe.Running());
            release = true;
            if (explicitStop) {
                pipe.Stop();
                EXPECT_FALSE(pipe.Running());
                pipe.Write(block.data(), block.size());  // dropped
            }
        }
        EXPECT_LE(consumed, 3);
    }
    EXPECT_EQ(test::SettledThreadCount(before), before);
}

// The worker works under the stop token of the thread that started it.
TEST(BlockPipeTest, WorkerTakesOverStopToken) {
    std::atomic<bool> stop{false};
    UCancel::TScope scope(&stop);
    std::atomic<bool> sawToken{false};
    std::atomic<bool> sawStop{false};
    TBlockPipe pipe(4, 1, [&](const char*, std::size_t) {
        sawToken = UCancel::Current() == &stop;
        sawStop = UCancel::Requested();
    });
    pipe.Write("abcd", 4);
    pipe.Drain();
    EXPECT_TRUE(sawToken);
    EXPECT_FALSE(sawStop);
    stop = true;
    pipe.Write("efgh", 4);
    pipe.Close();
    EXPECT_TRUE(sawStop);
}
