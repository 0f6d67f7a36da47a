/*
 * Checks that platform::start_program gives the started program the soft descriptor limit the host
 * had at start, not the raised one, and no descriptor the host left open. A shell script writes
 * its ulimit -n, and whether it sees the descriptor, into a report file that the helper polls for.
 */
#include "platform/start_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "../../support/started_at_descriptor_limit.h"
#include "../../support/temp_folder.h"

namespace bw {
namespace {

// What the started program reports: its soft descriptor limit, and whether it holds `descriptor`.
std::string report_of_started_program(const test::TempFolder& folder, int descriptor) {
    const auto report = (folder / "report").string();
    // The report is written under a .part name and then moved into place, so the poll never reads
    // a half-written file.
    const std::string script = "r=$(ulimit -n); [ -e /proc/self/fd/" + std::to_string(descriptor) +
                               " ] && r=\"$r inherited\"; echo \"$r\" > '" + report + ".part' && mv '" + report +
                               ".part' '" + report + "'";
    EXPECT_TRUE(platform::start_program("/bin/sh", {"sh", "-c", script}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms for up to 30 seconds; on a timeout the read finds no file and returns an
    // empty line, which fails the comparison.
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string line;
    std::getline(std::ifstream(report), line);
    return line;
}

TEST(StartProgram, GivesTheProgramTheLimitTheHostStartedWithAndNoneOfItsDescriptors) {
    // Skipped when StartedAtDescriptorLimit reports that it cannot show a raise from 512.
    if (!test::StartedAtDescriptorLimit::shows_a_raise(512)) GTEST_SKIP() << "no room to raise the limit";
    const test::StartedAtDescriptorLimit host_limit(512);
    // A descriptor the host would leave open across exec by mistake.
    const int open_by_mistake = ::open("/dev/null", O_RDONLY);

    const test::TempFolder folder;
    const std::string report = report_of_started_program(folder, open_by_mistake);
    ::close(open_by_mistake);
    rlimit in_host{};
    ::getrlimit(RLIMIT_NOFILE, &in_host);

    // Exactly "512", with no " inherited" suffix, means the program got the starting limit and did
    // not receive the descriptor.
    EXPECT_EQ(report, "512");
    // Starting a program must not lower the host's own soft limit from its raised value.
    EXPECT_EQ(in_host.rlim_cur, in_host.rlim_max) << "the host keeps its raised limit";
}

}  // namespace
}  // namespace bw
