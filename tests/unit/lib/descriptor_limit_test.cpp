/*
 * Checks that raise_descriptor_limit lifts the RLIMIT_NOFILE soft limit up to the hard limit and
 * leaves the hard limit unchanged.
 */
#include "lib/descriptor_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace bw {
namespace {

TEST(DescriptorLimit, TheSoftLimitRisesToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_GT(original.rlim_max, 512u) << "the hard limit leaves nothing to raise";
    // The soft limit is lowered to 512 so there is room to raise it. This is why the hard limit
    // must exceed 512.
    const rlimit lowered{512, original.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    raise_descriptor_limit();
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    ::setrlimit(RLIMIT_NOFILE, &original);
    // The original limits were restored just above, before these checks run.
    EXPECT_EQ(raised.rlim_cur, original.rlim_max);
    EXPECT_EQ(raised.rlim_max, original.rlim_max);
}

}  // namespace
}  // namespace bw
