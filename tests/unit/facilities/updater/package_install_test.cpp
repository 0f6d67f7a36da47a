#include "facilities/updater/package_install.h"

#include <gtest/gtest.h>

#include "platform/running_program.h"
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../support/ended_process.h"
#include "../../support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string content_of(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(UpdaterPackageInstall, ReplacesTheProgramFileWithAnExecutableOne) {
    const test::TempFolder folder;
    const fs::path program = folder.write("brindlewharf-invoice-import", "old program");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);

    const auto installed = install_package(bytes_of("new program"), program);
    ASSERT_TRUE(installed) << installed.error().message;

    EXPECT_EQ(content_of(program), "new program");
    struct stat status{};
    ASSERT_EQ(::stat(program.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// An install cut short by a kill or a crash left its half-written program beside the real one.
TEST(UpdaterPackageInstall, RemovesWhatAnInstallCutShortLeftBehind) {
    const test::TempFolder folder;
    const fs::path program = folder.write("brindlewharf-invoice-import", "old program");
    const std::string prefix = ".brindlewharf-invoice-import.update-";
    const auto left = folder.write(prefix + std::to_string(test::ended_process_id()) + "-1", "half a program");
    const auto running = folder.write(prefix + "1-1", "being written");

    ASSERT_TRUE(install_package(bytes_of("new program"), program));
    EXPECT_EQ(content_of(program), "new program");
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running));
}

TEST(UpdaterPackageInstall, RefusesAFolderThatIsNotWritable) {
    const test::TempFolder folder;
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    const fs::path program = locked / "brindlewharf-invoice-import";
    std::ofstream(program) << "old program";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(locked / "probe")) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into folders without write permission";
    }

    const auto installed = install_package(bytes_of("new program"), program);
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message,
              "the update cannot be installed: the folder " + locked.string() + " is not writable");
    EXPECT_EQ(content_of(program), "old program");
}

TEST(UpdaterPackageInstall, FindsTheRunningProgram) {
    const auto program = platform::running_program_file();
    ASSERT_TRUE(program) << program.error().message;
    EXPECT_TRUE(fs::equivalent(*program, "/proc/self/exe"));
}

}  // namespace
}  // namespace bw
