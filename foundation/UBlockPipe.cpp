/*
 * Passes bytes from the making thread to a consumer through a bounded queue of blocks. Hand queues
 * the block being filled; Run takes blocks in order, consumes them unlocked and puts their buffers
 * in spare_ for Hand to reuse. The mutex guards what both threads share, while the block being
 * filled and its counters belong to the maker. A failure ends Run and is raised again on the
 * maker's side.
 */
#include "foundation/UBlockPipe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <utility>

#include "foundation/UCancel.h"

namespace qm {

// Both limits are at least 1: with a block size of 0 Write would loop without progress, and with
// no waiting block allowed Hand would never find room.
TBlockPipe::TBlockPipe(std::size_t blockSize, std::size_t waiting, TConsume consume)
    : blockSize_(std::max<std::size_t>(blockSize, 1)),
      waiting_(std::max<std::size_t>(waiting, 1)),
      consume_(std::move(consume)),
      filling_(std::make_unique_for_overwrite<char[]>(blockSize_)) {}

TBlockPipe::~TBlockPipe() {
    Stop();
}

void TBlockPipe::Write(const void* bytes, std::size_t count) {
    const auto* data = static_cast<const char*>(bytes);
    while (count > 0 && !closed_) {
        // With blocks of 4, writing 10 bytes to an empty pipe hands over 4 and 4; the last 2 stay
        // until more bytes, Hand, Drain or Close.
        const std::size_t piece = std::min(count, Free());
        std::memcpy(End(), data, piece);
        filled_ += piece;
        data += piece;
        count -= piece;
        if (filled_ == blockSize_) Hand();
    }
}

void TBlockPipe::RaiseFailure() {
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = failure_;
    }
    if (failure) std::rethrow_exception(failure);
}

void TBlockPipe::Hand() {
    if (filled_ == 0 || closed_) return;
    if (!worker_.joinable() && !ending_) {
        // Read on the maker's thread, before the worker exists, so the worker can take it over.
        const std::atomic<bool>* stop = UCancel::Current();
        try {
            worker_ = std::thread([this, stop] {
                UCancel::TScope scope(stop);
                Run();
            });
        } catch (const std::system_error&) {
            // No thread to be had: every block is consumed here.
            ending_ = true;
        }
    }
    if (!worker_.joinable()) {
        // Once a block has failed, no later one is consumed.
        RaiseFailure();
        try {
            consume_(filling_.get(), filled_);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            throw;
        }
        handed_ += static_cast<int64_t>(filled_);
        filled_ = 0;
        return;
    }
    std::unique_lock lock(mutex_);
    // A failed worker makes no more room, so the failure must end this wait as well.
    changed_.wait(lock, [this] { return queued_.size() < waiting_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queued_.push_back({std::move(filling_), filled_});
    handed_ += static_cast<int64_t>(filled_);
    filled_ = 0;
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    // Reached without a buffer only when no spare was left. Buffers number at most waiting_ + 2:
    // those queued, one being consumed and one being filled.
    if (!filling_) filling_ = std::make_unique_for_overwrite<char[]>(blockSize_);
}

void TBlockPipe::Drain() {
    Hand();
    if (!worker_.joinable()) return RaiseFailure();
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the worker may still be consuming the block it took out.
    changed_.wait(lock, [this] { return (queued_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
}

void TBlockPipe::Close() {
    if (closed_) return RaiseFailure();
    // A worker never started: the last block, if any, is consumed here.
    if (!worker_.joinable()) ending_ = true;
    try {
        Hand();
    } catch (...) {
        // Ends the worker before the failure leaves; closed_ is then set, so another Close just
        // raises it again.
        Stop();
        throw;
    }
    closed_ = true;
    Join(false);
    // The last blocks may fail after Hand has returned, which is known for certain only once the
    // worker is joined.
    RaiseFailure();
}

void TBlockPipe::Stop() {
    closed_ = true;
    Join(true);
}

void TBlockPipe::Join(bool drop) {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        if (drop) drop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void TBlockPipe::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || ending_ || drop_; });
        // With ending_ alone the queue is emptied first; drop_ leaves at once.
        if (drop_ || queued_.empty()) break;
        TBlock block = std::move(queued_.front());
        queued_.pop_front();
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            consume_(block.Bytes.get(), block.Size);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        spare_.push_back(std::move(block.Bytes));
        if (failure) {
            failure_ = failure;
            drop_ = true;
        }
        changed_.notify_all();
    }
    queued_.clear();
}

}  // namespace qm
