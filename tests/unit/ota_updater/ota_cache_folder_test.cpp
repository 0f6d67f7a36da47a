/*
 * Tests the ota_cache_dir command end to end. Given the application cache folder from a lookup, it
 * creates the ota subfolder and its parents and answers that folder's path. It also removes
 * leftover download files whose writer has ended, and it writes one diagnostic line to standard
 * error on success only. The fixture gives each test a fresh temporary folder and routes every
 * call through call_command and describe, so answers compare as text with resolved or rejected.
 */
#include "ota_updater/ota_cache_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "../support/ended_process.h"
#include "ota_test_support.h"
#include "ota_updater/ota_commands.h"

namespace bw::ota_updater {
namespace {

namespace fs = std::filesystem;
using test_support::call_command;
using test_support::describe;
using test_support::file_bytes;
using test_support::lookup_of;
using test_support::rejected;
using test_support::resolved;
using test_support::write_file_bytes;

class OtaCacheDir : public ::testing::Test {
protected:
    test_support::TempFolder temp;
    fs::path app_folder = temp.path() / "data" / "com.brindlewharf.invoices";
    fs::path ota_folder = app_folder / "ota";

    // A nullopt folder plays a cache folder the lookup could not resolve; the failures test shows
    // it rejected as an unknown path.
    std::string cache_dir(std::optional<fs::path> application_cache_folder) {
        return describe(call_command(ota_cache_dir, "ota_cache_dir", Json::object(), lookup_of(application_cache_folder)));
    }
};

TEST_F(OtaCacheDir, FreshProfileCreatesTheFolderAndItsParents) {
    EXPECT_EQ(cache_dir(app_folder), resolved(ota_folder.native()));
    EXPECT_TRUE(fs::is_directory(ota_folder));
}

TEST_F(OtaCacheDir, ExistingFolderAnswersTheSamePathAgain) {
    fs::create_directories(ota_folder);
    write_file_bytes(ota_folder / "active.json", "{}");
    EXPECT_EQ(cache_dir(app_folder), resolved(ota_folder.native()));
    // A second call answers the same path and leaves existing content untouched, so calling on
    // every start loses no saved record.
    EXPECT_EQ(cache_dir(app_folder), resolved(ota_folder.native()));
    EXPECT_EQ(file_bytes(ota_folder / "active.json"), "{}");
}

// A download cut short by a kill or a crash leaves its temporary file; the next start asks for
// the folder and it goes then. One that a running process is still writing stays.
TEST_F(OtaCacheDir, RemovesTheTemporaryFilesOfRunsThatHaveEnded) {
    fs::create_directories(ota_folder);
    // Temporary names carry a process id and then a counter; process 1 always runs on the
    // platform, so only the first name may be removed.
    const std::string ended = ".download-" + std::to_string(test::ended_process_id()) + "-1";
    const std::string running = ".download-1-1";
    // app-2.0.0.js does not have the temporary prefix, so it must stay.
    for (const auto& name : {ended, running, std::string("app-2.0.0.js")}) write_file_bytes(ota_folder / name, "x");

    EXPECT_EQ(cache_dir(app_folder), resolved(ota_folder.native()));
    EXPECT_FALSE(fs::exists(ota_folder / ended));
    EXPECT_TRUE(fs::exists(ota_folder / running));
    EXPECT_TRUE(fs::exists(ota_folder / "app-2.0.0.js"));
}

TEST_F(OtaCacheDir, WritesTheDiagnosticLineOnlyAfterSuccess) {
    ::testing::internal::CaptureStderr();
    (void)cache_dir(std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    (void)cache_dir(app_folder);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ota] cache_dir = " + ota_folder.native() + "\n");

    // A line break in the folder's name cannot start a line of its own.
    ::testing::internal::CaptureStderr();
    (void)cache_dir(temp.path() / "a\n[ota] b");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ota] cache_dir = " + temp.path().native() + "/a\\n[ota] b/ota\n");
}

TEST_F(OtaCacheDir, FailuresCarryTheirFixedPrefixAndTheSystemText) {
    EXPECT_EQ(cache_dir(std::nullopt), rejected("Failed to resolve cache dir: unknown path"));

    fs::create_directories(app_folder);
    write_file_bytes(ota_folder, "not a folder");
    // A regular file where the ota folder belongs makes creation fail with the system's text for
    // EEXIST, number 17.
    EXPECT_EQ(cache_dir(app_folder), rejected("Failed to create OTA dir: File exists (os error 17)"));

    const fs::path under_a_file = temp.path() / "file";
    write_file_bytes(under_a_file, "");
    // A parent that is a file fails with ENOTDIR, number 20.
    EXPECT_EQ(cache_dir(under_a_file / "app"), rejected("Failed to create OTA dir: Not a directory (os error 20)"));
}

TEST_F(OtaCacheDir, NameThatIsNotUtf8IsAnsweredWithReplacementButCreatedExactly) {
    const fs::path odd_app_folder = temp.path() / "caf\xE9";
    // The answer is text, so the invalid byte shows as the replacement sequence, while the folder
    // on disk keeps the byte as given.
    EXPECT_EQ(cache_dir(odd_app_folder), resolved((temp.path() / "caf\xEF\xBF\xBD" / "ota").native()));
    EXPECT_TRUE(fs::is_directory(odd_app_folder / "ota"));
}

TEST_F(OtaCacheDir, ConcurrentFirstCallsAllSucceed) {
    constexpr int rounds = 20;
    constexpr int callers = 8;
    for (int round = 0; round < rounds; ++round) {
        const fs::path fresh = temp.path() / std::to_string(round) / "data" / "com.brindlewharf.invoices";
        std::vector<std::string> answers(callers);
        // The latch makes all eight threads start together, so their first calls race on a folder
        // that does not exist yet; creating a folder that another caller has just made must still
        // count as success. Twenty fresh folders repeat the race.
        std::latch start(callers);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                answers[i] = cache_dir(fresh);
            });
        }
        for (auto& thread : threads) thread.join();
        for (const std::string& answer : answers) EXPECT_EQ(answer, resolved((fresh / "ota").native()));
    }
}

}  // namespace
}  // namespace bw::ota_updater
