#pragma once

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bw {

// One I/O thread of its own that runs libcurl's multi interface, so that any number of transfers
// can be in flight without holding a worker each. Work reaches the thread as jobs, which add and
// remove easy handles; each finished transfer is handed to `transfer_done` there. The thread
// starts with the first job posted; it sleeps until a job arrives, a socket is ready or one of
// libcurl's timers is due. When the object is destroyed it runs `stopping` (when given) and ends.
class CurlIoThread {
public:
    using Job = std::function<void(CURLM* multi)>;
    struct Handlers {
        // The transfer of `easy` ended with `outcome`; it is still in the multi handle.
        std::function<void(CURLM* multi, CURL* easy, CURLcode outcome)> transfer_done;
        // The last call on the thread, before the multi handle goes: every easy handle still in it
        // must be removed.
        std::function<void()> stopping;
    };

    explicit CurlIoThread(Handlers handlers) : handlers_(std::move(handlers)) {}
    CurlIoThread(const CurlIoThread&) = delete;
    CurlIoThread& operator=(const CurlIoThread&) = delete;
    ~CurlIoThread();

    // Queues `job` for the I/O thread; false, and the job dropped unrun, when libcurl or the
    // thread could not be started.
    [[nodiscard]] bool post(Job job);
    // Queues `job` without starting the thread: it runs, in order with the others, once a job
    // posted later has started it. For bookkeeping that matters only to transfers yet to come.
    void post_lazily(Job job);

private:
    // With the lock held.
    bool start();
    void run();

    const Handlers handlers_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;
    std::thread thread_;
};

}  // namespace bw
