#include "facilities/fs/file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../support/temp_folder.h"

namespace bw::fs {
namespace {

namespace stdfs = std::filesystem;

const std::string no_such_file = "No such file or directory (os error 2)";
const std::string file_exists = "File exists (os error 17)";

// Everything in scope: these cases are about the operations themselves; the folder scope's
// refusals are the facility's cases.
const PathScope& everywhere() {
    static const PathScope scope([] {
        ScopeValues values;
        values.allowed = {Json{{"path", "/**"}}};
        return values;
    }());
    return scope;
}

Result<Json> list_folder(const stdfs::path& path) { return bw::fs::list_folder(everywhere(), path.native()); }
Result<Json> file_status(const stdfs::path& path) { return bw::fs::file_status(everywhere(), path.native()); }
Result<Bytes> read_whole_file(const stdfs::path& path) { return bw::fs::read_whole_file(everywhere(), path.native()); }
Result<void> create_folder(const stdfs::path& path, bool recursive) {
    return bw::fs::create_folder(everywhere(), path.native(), recursive);
}
Result<void> rename_path(const stdfs::path& from, const stdfs::path& to) {
    return bw::fs::rename_path(everywhere(), from.native(), to.native());
}
Result<bool> path_exists(const stdfs::path& path) { return bw::fs::path_exists(everywhere(), path.native()); }

class FileOperations : public ::testing::Test {
protected:
    test::TempFolder folder;
};

TEST_F(FileOperations, ListsEachItemOnceWithItsKindAndWithoutFollowingLinks) {
    folder.write("a.pdf", "x");
    stdfs::create_directory(folder / "sub.pdf");
    stdfs::create_symlink(folder / "a.pdf", folder / "link.pdf");

    auto listed = list_folder(folder.path());
    ASSERT_TRUE(listed) << listed.error().message;
    std::map<std::string, Json> by_name;
    for (const Json& entry : *listed) by_name[entry.at("name")] = entry;

    const auto entry = [](std::string name, bool file, bool directory, bool symlink) {
        return Json{{"name", name}, {"isFile", file}, {"isDirectory", directory}, {"isSymlink", symlink}};
    };
    ASSERT_EQ(by_name.size(), 3U);
    EXPECT_EQ(by_name["a.pdf"], entry("a.pdf", true, false, false));
    EXPECT_EQ(by_name["sub.pdf"], entry("sub.pdf", false, true, false));
    EXPECT_EQ(by_name["link.pdf"], entry("link.pdf", false, false, true));
}

TEST_F(FileOperations, ListsAnEmptyFolderAsAnEmptyList) {
    auto listed = list_folder(folder.path());
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, Json::array());
}

TEST_F(FileOperations, StatusReportsSizeKindAndTimes) {
    const auto file = folder.write("scan.pdf", std::string(1234, 'p'));

    auto status = file_status(file);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->at("size"), 1234);
    EXPECT_EQ(status->at("isFile"), true);
    EXPECT_EQ(status->at("isDirectory"), false);
    EXPECT_TRUE(status->at("mtime").is_number_integer());
    EXPECT_TRUE(status->at("atime").is_number_integer());
    EXPECT_TRUE(status->at("birthtime").is_number_integer() || status->at("birthtime").is_null());
    EXPECT_EQ(status->at("nlink"), 1);
    EXPECT_EQ(status->at("readonly"), false);
    for (const char* key : {"mode", "uid", "gid", "dev", "ino", "rdev", "blksize", "blocks"}) {
        EXPECT_TRUE(status->at(key).is_number_unsigned()) << key;
    }

    const auto modified = stdfs::last_write_time(file);
    const auto since_epoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    EXPECT_EQ(status->at("mtime"),
              std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

TEST_F(FileOperations, StatusFollowsLinksAndSeesReadOnlyFiles) {
    const auto file = folder.write("scan.pdf", "12345");
    stdfs::permissions(file, stdfs::perms::owner_read | stdfs::perms::group_read);
    stdfs::create_symlink(file, folder / "link");

    auto status = file_status(folder / "link");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("size"), 5);
    EXPECT_EQ(status->at("isSymlink"), false);
    EXPECT_EQ(status->at("readonly"), true);
}

TEST_F(FileOperations, ReadsEveryByteRaw) {
    const std::string content("%PDF\0\xff\x01 end", 11);
    const auto file = folder.write("scan.pdf", content);

    auto read = read_whole_file(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Bytes(content.begin(), content.end()));
}

TEST_F(FileOperations, ReadsFilesWhoseSizeIsOnlyAHint) {
    // The system reports a size of 0 for this file, yet it has content.
    auto status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);

    const std::string large(3 * 64 * 1024 + 17, 'x');
    auto read = read_whole_file(folder.write("large.pdf", large));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), large.size());
}

TEST_F(FileOperations, CreatesMissingParentsWhenRecursive) {
    const auto month = folder / "processed" / "2025" / "03";

    ASSERT_TRUE(create_folder(month, true));
    EXPECT_TRUE(stdfs::is_directory(month));
    EXPECT_TRUE(create_folder(month, true)) << "an existing folder is no failure";
}

TEST_F(FileOperations, CreatesOneFolderOnlyWhenNotRecursive) {
    auto nested = create_folder(folder / "a" / "b", false);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, no_such_file);

    ASSERT_TRUE(create_folder(folder / "a", false));
    auto again = create_folder(folder / "a", false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, file_exists);
}

TEST_F(FileOperations, RefusesAFolderWhereAFileIs) {
    const auto file = folder.write("taken", "x");

    auto same = create_folder(file, true);
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().message, file_exists);

    auto below = create_folder(file / "sub", true);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().message, "Not a directory (os error 20)");
}

TEST_F(FileOperations, RenameMovesTheFileIntoAnotherFolder) {
    const auto source = folder.write("scan.pdf", "content");
    stdfs::create_directory(folder / "done");

    ASSERT_TRUE(rename_path(source, folder / "done" / "northfield-INV-1.pdf"));
    EXPECT_FALSE(stdfs::exists(source));
    auto moved = read_whole_file(folder / "done" / "northfield-INV-1.pdf");
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::string(moved->begin(), moved->end()), "content");
}

TEST_F(FileOperations, ExistenceFollowsLinks) {
    const auto file = folder.write("scan.pdf", "x");
    stdfs::create_symlink(folder / "gone", folder / "dangling");

    EXPECT_EQ(path_exists(file).value(), true);
    EXPECT_EQ(path_exists(folder.path()).value(), true);
    EXPECT_EQ(path_exists(folder / "missing.pdf").value(), false);
    EXPECT_EQ(path_exists(file / "below-a-file").value(), false);
    EXPECT_EQ(path_exists(folder / "dangling").value(), false);
}

TEST_F(FileOperations, FailsWithTheSystemsTextForAMissingPath) {
    const auto missing = folder / "missing";
    EXPECT_EQ(list_folder(missing).error().message, no_such_file);
    EXPECT_EQ(file_status(missing).error().message, no_such_file);
    EXPECT_EQ(read_whole_file(missing).error().message, no_such_file);
    EXPECT_EQ(rename_path(missing, folder / "elsewhere").error().message, no_such_file);
    EXPECT_EQ(read_whole_file(folder.path()).error().message, "Is a directory (os error 21)");
}

TEST_F(FileOperations, RefusesToReadAFifoInsteadOfWaitingForAWriter) {
    const auto fifo = folder / "inbox.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_whole_file(fifo).error().message, "not a regular file");
}

}  // namespace
}  // namespace bw::fs
