/*
 * Hands jobs to one lasting thread through pending_, which the mutex guards. Start stores the job
 * with its stop token and sets the flag; Run works unlocked, then stores the failure and clears
 * the flag, which releases Wait. started_ is used outside the mutex, so Start and Wait belong to
 * one calling thread.
 */
#include "foundation/UAsideWorker.h"

#include <system_error>
#include <utility>

#include "foundation/UCancel.h"

namespace qm {

TAsideWorker::~TAsideWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TAsideWorker::Start(std::function<void()> job) {
    if (const std::exception_ptr failure = Wait()) std::rethrow_exception(failure);
    started_ = true;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the job runs here.
            try {
                job();
            } catch (...) {
                // Kept for Wait, which finds pending_ false and returns at once.
                failure_ = std::current_exception();
            }
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        stop_ = UCancel::Current();
        failure_ = nullptr;
        pending_ = true;
    }
    changed_.notify_all();
}

std::exception_ptr TAsideWorker::Wait() {
    if (!started_) return nullptr;
    started_ = false;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    // Taken out as it is returned, so a failure is reported once.
    return std::exchange(failure_, nullptr);
}

void TAsideWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || quit_; });
        // Looks at pending_ rather than quit_: a job already handed over still runs, and the
        // destructor waits for it.
        if (!pending_) return;
        std::function<void()> job = std::move(job_);
        const std::atomic<bool>* stop = stop_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            UCancel::TScope scope(stop);
            job();
        } catch (...) {
            // An exception leaving the thread's function would terminate the process.
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        pending_ = false;
        changed_.notify_all();
    }
}

}  // namespace qm
