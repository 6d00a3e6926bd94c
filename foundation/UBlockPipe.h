#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

// Bytes made on one thread and consumed in order on a worker of their own (deflated, written to
// a file), so that making and consuming overlap. The bytes gather in blocks of a fixed size; at
// most Waiting full blocks wait for the worker, so the maker waits when the worker falls behind
// and memory stays at a few blocks whatever the size of the whole. Blocks the worker is done
// with are filled again.
//
// The worker starts with the first block handed over: bytes that never fill a block are
// consumed by Close on the caller's thread, and so are all of them when no thread can be had.
// It takes over the stop token of the thread that starts it. A failure of Consume is kept, the
// blocks still waiting are dropped, and the next Hand, Drain or Close raises it. Stop (and
// destruction) drops what waits and ends the worker without raising.
class TBlockPipe {
public:
    using TConsume = std::function<void(const char* bytes, std::size_t count)>;

    TBlockPipe(std::size_t blockSize, std::size_t waiting, TConsume consume);
    ~TBlockPipe();
    TBlockPipe(const TBlockPipe&) = delete;
    TBlockPipe& operator=(const TBlockPipe&) = delete;

    // Appends the bytes, handing each block over as it fills.
    void Write(const void* bytes, std::size_t count);
    // The block being filled: Free bytes of room from End on; Advance counts what was put there.
    char* End() { return filling_.get() + filled_; }
    std::size_t Free() const { return blockSize_ - filled_; }
    void Advance(std::size_t count) { filled_ += count; }

    // Hands the block being filled over (when it holds anything), waiting for room.
    void Hand();
    // Hand, then waits until the worker has consumed everything.
    void Drain();
    // Everything consumed (on the caller's thread when the worker never started) and the
    // worker ended; later writes are dropped.
    void Close();
    // Drops what waits and ends the worker; a failure is not raised.
    void Stop();

    // Bytes handed over so far (those of the block being filled not counted).
    int64_t Handed() const { return handed_; }
    // The worker was started and has not been ended yet.
    bool Running() const { return worker_.joinable(); }

private:
    struct TBlock {
        std::unique_ptr<char[]> Bytes;
        std::size_t Size = 0;
    };

    void Run();
    // Ends the worker after the blocks queued, or dropping them.
    void Join(bool drop);
    void RaiseFailure();

    const std::size_t blockSize_;
    const std::size_t waiting_;
    TConsume consume_;
    std::unique_ptr<char[]> filling_;
    std::size_t filled_ = 0;
    int64_t handed_ = 0;
    bool closed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TBlock> queued_;
    std::vector<std::unique_ptr<char[]>> spare_;
    bool busy_ = false;    // the worker holds a block
    bool ending_ = false;  // no more blocks come
    bool drop_ = false;    // what waits is dropped
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace qm
