#include "ota_updater/ota_file_io.h"

#include <gtest/gtest.h>

namespace bw::ota_updater {
namespace {

// Files the OTA folder never holds, to reach what the command tests cannot.
TEST(OtaFileIo, WriteErrorOfTheSystemIsReported) {
    const auto written = write_whole_file("/dev/full", "{}");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "No space left on device (os error 28)");
}

TEST(OtaFileIo, FileOfUnknownSizeIsReadToItsEnd) {
    // The kernel reports size 0 for its own status files.
    const auto bytes = read_whole_file("/proc/self/status");
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    EXPECT_NE(bytes->find("Name:"), std::string::npos);
    EXPECT_NE(bytes->find("nonvoluntary_ctxt_switches:"), std::string::npos);
}

}  // namespace
}  // namespace bw::ota_updater
