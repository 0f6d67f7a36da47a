#include "ota_updater/ota_file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "ota_test_support.h"

namespace bw::ota_updater {
namespace {

// Files the OTA folder never holds, to reach what the command tests cannot.
TEST(OtaFileIo, WriteErrorOfTheSystemIsReportedAndTheFileKept) {
    const test_support::TempFolder folder;
    test_support::write_file_bytes(folder / "active.json", "old");
    // A file size limit of one byte: the first write is cut short, the next one fails.
    const auto written = [&] {
        const test::FileSizeLimit one_byte(1);
        return write_whole_file(OtaPath{folder.path(), "active.json"}, "{}");
    }();

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "File too large (os error 27)");
    EXPECT_EQ(test_support::file_bytes(folder / "active.json"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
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

// The names in `folder`, to see that no temporary file stays behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().native());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OtaFileReplacement, TakesThePlaceOfTheFileOnlyWhenCommitted) {
    const test_support::TempFolder folder;
    test_support::write_file_bytes(folder / "app.js", "old");
    {
        FileReplacement replacement(OtaPath{folder.path(), "app.js"});
        ASSERT_TRUE(replacement.append("new "));
        ASSERT_TRUE(replacement.append("bundle"));
        EXPECT_EQ(test_support::file_bytes(folder / "app.js"), "old");
        ASSERT_TRUE(replacement.commit());
    }
    EXPECT_EQ(test_support::file_bytes(folder / "app.js"), "new bundle");
    {
        FileReplacement dropped(OtaPath{folder.path(), "app.js"});
        ASSERT_TRUE(dropped.append("unfinished"));
    }
    EXPECT_EQ(test_support::file_bytes(folder / "app.js"), "new bundle");
    {
        FileReplacement empty(OtaPath{folder.path(), "app.js"});
        ASSERT_TRUE(empty.commit());
    }
    EXPECT_EQ(test_support::file_bytes(folder / "app.js"), "");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"app.js"});
}

// A link at the destination that stays inside the folder is replaced itself; its target stays.
TEST(OtaFileReplacement, ReplacesALinkRatherThanItsTarget) {
    const test_support::TempFolder folder;
    test_support::write_file_bytes(folder / "target.js", "target");
    std::filesystem::create_symlink("target.js", folder / "app.js");
    FileReplacement replacement(OtaPath{folder.path(), "app.js"});
    ASSERT_TRUE(replacement.append("bundle"));
    ASSERT_TRUE(replacement.commit());
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "app.js"));
    EXPECT_EQ(test_support::file_bytes(folder / "app.js"), "bundle");
    EXPECT_EQ(test_support::file_bytes(folder / "target.js"), "target");
}

TEST(OtaFileReplacement, RefusesWhatCannotBecomeTheFile) {
    const test_support::TempFolder root;
    const auto folder = root / "ota";
    std::filesystem::create_directories(folder / "sub");
    test_support::write_file_bytes(folder / "plain", "");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(root.path(), folder / "out");
    test_support::write_file_bytes(root / "victim.js", "untouched");
    std::filesystem::create_symlink(root / "victim.js", folder / "victim.js");
    const struct {
        const char* beneath;
        const char* failure;
    } cases[] = {
        {"sub", "Is a directory (os error 21)"},
        {"new/", "Is a directory (os error 21)"},
        {"fifo", "not a regular file"},
        {"missing/app.js", "No such file or directory (os error 2)"},
        {"plain/app.js", "Not a directory (os error 20)"},
        {"out/app.js", "a link leads out of the OTA cache folder"},
        {"victim.js", "a link leads out of the OTA cache folder"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.beneath);
        FileReplacement appended(OtaPath{folder, test.beneath});
        const auto append = appended.append("bytes");
        ASSERT_FALSE(append);
        EXPECT_EQ(append.error().message, test.failure);
        FileReplacement committed(OtaPath{folder, test.beneath});
        const auto commit = committed.commit();
        ASSERT_FALSE(commit);
        EXPECT_EQ(commit.error().message, test.failure);
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"fifo", "out", "plain", "sub", "victim.js"}));
    EXPECT_EQ(names_in(root.path()), (std::vector<std::string>{"ota", "victim.js"}));
    EXPECT_EQ(test_support::file_bytes(root / "victim.js"), "untouched");
}

}  // namespace
}  // namespace bw::ota_updater
