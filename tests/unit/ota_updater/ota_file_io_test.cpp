#include "ota_updater/ota_file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "ota_test_support.h"

namespace bw::ota_updater {
namespace {

// Files the OTA folder never holds, to reach what the command tests cannot.
TEST(OtaFileIo, WriteErrorOfTheSystemIsReported) {
    const test_support::TempFolder folder;
    // A file size limit of one byte: the first write is cut short, the next one fails.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = before;
    tiny.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto written = write_whole_file(OtaPath{folder.path(), "active.json"}, "{}");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "File too large (os error 27)");
    EXPECT_EQ(test_support::file_bytes(folder / "active.json"), "{");
}

TEST(OtaFileIo, FileOfUnknownSizeIsReadToItsEnd) {
    // The kernel reports size 0 for its own status files.
    const auto bytes = read_whole_file(OtaPath{"/proc/" + std::to_string(::getpid()), "status"});
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    EXPECT_NE(bytes->find("Name:"), std::string::npos);
    EXPECT_NE(bytes->find("nonvoluntary_ctxt_switches:"), std::string::npos);
}

TEST(OtaFileIo, DevicesAreNeitherReadNorWritten) {
    // /dev/zero would never end and /dev/null would swallow the record.
    for (const char* device : {"zero", "null", "full"}) {
        SCOPED_TRACE(device);
        const OtaPath path{"/dev", device};
        EXPECT_EQ(read_whole_file(path).error().message, "not a regular file");
        EXPECT_EQ(write_whole_file(path, "{}").error().message, "not a regular file");
    }
}

}  // namespace
}  // namespace bw::ota_updater
