#include "lib/curl_io_thread.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "lib/tls_settings.h"

namespace bw {
namespace {

// How long the I/O thread sleeps when libcurl has no timer running: as long as one call allows,
// since a job or a ready socket wakes it anyway.
constexpr int sleep_until_woken_ms = std::numeric_limits<int>::max();

int wait_limit_ms(CURLM* multi) {
    long timer_ms = -1;
    if (curl_multi_timeout(multi, &timer_ms) != CURLM_OK || timer_ms < 0) return sleep_until_woken_ms;
    return static_cast<int>(std::min<long>(timer_ms, sleep_until_woken_ms));
}

}  // namespace

CurlIoThread::~CurlIoThread() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
}

bool CurlIoThread::post(Job job) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable() && !start()) return false;
    jobs_.push_back(std::move(job));
    lock.unlock();
    curl_multi_wakeup(multi_);
    return true;
}

void CurlIoThread::post_lazily(Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) return;
    lock.unlock();
    curl_multi_wakeup(multi_);
}

bool CurlIoThread::start() {
    install_tls_settings();
    if (multi_ == nullptr) multi_ = curl_multi_init();
    if (multi_ == nullptr) return false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CurlIoThread::run() {
    for (;;) {
        std::deque<Job> jobs;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
            stopping = stopping_;
        }
        for (Job& job : jobs) job(multi_);
        // What a job holds (a call's place among the waiting ones, say) goes now, not when the
        // thread next wakes.
        jobs.clear();
        if (stopping) {
            if (handlers_.stopping) handlers_.stopping();
            return;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            handlers_.transfer_done(multi_, message->easy_handle, message->data.result);
        }
        curl_multi_poll(multi_, nullptr, 0, wait_limit_ms(multi_), nullptr);
    }
}

}  // namespace bw
