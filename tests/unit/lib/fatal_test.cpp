/*
 * Checks that an exception nothing catches on a worker thread ends the process with
 * fatal_exit_code and one stderr line: the standard exception's message, or a fixed text for a
 * thrown value of any other type.
 */
#include "lib/fatal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace bw {
namespace {

TEST(FatalTerminateHandler, EndsTheProcessWith101ForAnExceptionNothingCatches) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto throw_on_a_worker = [](auto make_exception) {
        // Installed inside the death test's child, so only that process gets the handler.
        install_fatal_terminate_handler();
        std::thread([&] { throw make_exception(); }).join();
    };
    EXPECT_EXIT(throw_on_a_worker([] { return std::runtime_error("the worker broke"); }),
                ::testing::ExitedWithCode(fatal_exit_code), "^fatal error: uncaught exception: the worker broke\n$");
    EXPECT_EXIT(throw_on_a_worker([] { return 42; }), ::testing::ExitedWithCode(fatal_exit_code),
                "^fatal error: uncaught exception: an exception of an unknown type\n$");
}

}  // namespace
}  // namespace bw
