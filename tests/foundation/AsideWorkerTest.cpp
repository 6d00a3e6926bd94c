#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/Exception.h"
#include "foundation/UAsideWorker.h"
#include "foundation/UCancel.h"

using namespace qm;

TEST(AsideWorker, JobsRunInTurnOnOneThreadWithTheStartersStopAndTheirFailure) {
    TAsideWorker worker;
    EXPECT_EQ(worker.Wait(), nullptr);  // nothing started

    // Each job sees the stop of the thread that started it, as it is when it runs.
    std::atomic<bool> stop{false};
    UCancel::TScope scope(&stop);
    std::thread::id first, second;
    bool stopped = true;
    worker.Start([&] {
        first = std::this_thread::get_id();
        stopped = UCancel::Requested();
    });
    EXPECT_EQ(worker.Wait(), nullptr);
    EXPECT_FALSE(stopped);
    EXPECT_NE(first, std::this_thread::get_id());

    stop = true;
    worker.Start([&] {
        second = std::this_thread::get_id();
        UCancel::Check();
    });
    const std::exception_ptr aborted = worker.Wait();
    ASSERT_NE(aborted, nullptr);
    EXPECT_THROW(std::rethrow_exception(aborted), EAbort);
    EXPECT_EQ(second, first);

    // A job started before the last was waited for: the last one's failure is not lost, the
    // new job waits for the next Start.
    stop = false;
    std::string order;
    worker.Start([&] {
        order += "a";
        throw std::runtime_error("first");
    });
    EXPECT_THROW(worker.Start([&] { order += "b"; }), std::runtime_error);
    EXPECT_FALSE(worker.Started());
    worker.Start([&] { order += "c"; });
    EXPECT_EQ(worker.Wait(), nullptr);
    EXPECT_EQ(order, "ac");
}
