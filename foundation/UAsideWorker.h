#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

// One job at a time on a thread of its own while the caller goes on: Start hands it over, Wait
// takes its end and what it raised. The thread lasts from the first job to the destruction and
// takes over the stop token of the thread that starts each job. Without a thread to be had,
// Start runs the job on the caller's thread.
class TAsideWorker {
public:
    TAsideWorker() = default;
    ~TAsideWorker();
    TAsideWorker(const TAsideWorker&) = delete;
    TAsideWorker& operator=(const TAsideWorker&) = delete;

    // A job started before and not waited for is waited for first: its failure is raised
    // and this job is not started.
    void Start(std::function<void()> job);
    // Null when the job ran through, or when none was started.
    std::exception_ptr Wait();
    // A job was started and not waited for.
    bool Started() const { return started_; }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    const std::atomic<bool>* stop_ = nullptr;
    std::exception_ptr failure_;
    bool pending_ = false;  // handed over and not through yet
    bool quit_ = false;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace qm
