#include "platform/gtk/callback_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace bw::gtk {
namespace {

// A failure's text may carry what a page or a server sent; it must stay on its one line.
TEST(CallbackGuard, LogsAFailureOnOneLine) {
    ::testing::internal::CaptureStderr();
    guard_callback([] { throw std::runtime_error("bad\n[host] forged\r"); }, log_callback_failure);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host] the call failed: bad\\n[host] forged\\r\n");
}

}  // namespace
}  // namespace bw::gtk
