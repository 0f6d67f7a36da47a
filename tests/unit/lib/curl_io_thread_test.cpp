#include "lib/curl_io_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "../support/thread_count.h"

namespace bw {
namespace {

// Bookkeeping queued before any transfer must not start the thread, and must still come first
// once the thread runs.
TEST(CurlIoThread, AJobPostedLazilyWaitsForTheThreadAndRunsInOrder) {
    std::mutex mutex;
    std::vector<int> order;
    const auto record = [&](int step) {
        return [&, step](CURLM*) {
            std::lock_guard lock(mutex);
            order.push_back(step);
        };
    };
    CurlIoThread io({[](CURLM*, CURL*, CURLcode) {}, {}});
    const std::size_t threads_before = test::thread_count();
    io.post_lazily(record(1));
    io.post_lazily(record(2));
    EXPECT_EQ(test::thread_count(), threads_before);

    std::promise<void> ran;
    ASSERT_TRUE(io.post([&](CURLM* multi) {
        record(3)(multi);
        ran.set_value();
    }));
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace bw
