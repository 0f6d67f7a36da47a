#include "core/replacement_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../support/ended_process.h"
#include "../support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string content_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

FileDescriptor folder_of(const test::TempFolder& folder) {
    return FileDescriptor(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(ReplacementFile, RemovesOnlyTheLeftoversOfProcessesThatNoLongerRun) {
    const test::TempFolder folder;
    const std::string ended = std::to_string(test::ended_process_id());
    const std::string own = std::to_string(::getpid());
    // This process's own belong to replacements still under way; process 1 always runs.
    const std::vector<std::string> kept = {
        ".t-" + own + "-1", ".t-1-2", ".t-" + ended, ".t-" + ended + "-", ".t-" + ended + "-x",
        ".t-0-1", ".t--5-1", ".t-x-1", ".u-" + ended + "-1", ended + "-1",
    };
    for (const auto& name : kept) folder.write(name, "");
    folder.write(".t-" + ended + "-3", "cut short");
    fs::create_directory(folder / (".t-" + ended + "-4"));

    const FileDescriptor at = folder_of(folder);
    remove_leftovers(at.get(), ".t-");

    std::vector<std::string> expected = kept;
    // A folder is no file of ours and stays.
    expected.push_back(".t-" + ended + "-4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder.path()), expected);
}

// A replacement of `name` in `folder`, where `name` holds "old", with `bytes` written so far.
std::unique_ptr<ReplacementFile> started(const test::TempFolder& folder, const std::string& name,
                                         std::string_view bytes) {
    folder.write(name, "old");
    auto replacement = std::make_unique<ReplacementFile>(folder_of(folder), name, ".t-");
    EXPECT_EQ(replacement->create(), 0);
    EXPECT_TRUE(replacement->append(bytes));
    EXPECT_EQ(names_in(folder.path()).size(), 2U);
    return replacement;
}

TEST(ReplacementFile, ANormalCloseRemovesWhatIsStillBeingWritten) {
    const test::TempFolder folder;
    const auto unfinished = started(folder, "app.js", "half of it");

    discard_unfinished_replacements();
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"app.js"});
    // A write that finishes afterwards puts nothing in place.
    ASSERT_TRUE(unfinished->append(" and the rest"));
    EXPECT_FALSE(unfinished->commit());
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"app.js"});
    EXPECT_EQ(content_of(folder / "app.js"), "old");

    // A replacement committed before the close is untouched by it.
    ASSERT_TRUE(started(folder, "app.js", "new")->commit());
    discard_unfinished_replacements();
    EXPECT_EQ(content_of(folder / "app.js"), "new");
}

// A rename by another hand over the temporary name, while the file is written, puts that file
// there; it must not become the file that takes the name's place.
TEST(ReplacementFile, PutsInPlaceOnlyTheFileItWrote) {
    const test::TempFolder folder;
    const auto replacement = started(folder, "program", "new program");
    const auto names = names_in(folder.path());
    const std::string temporary = names.front() == "program" ? names.back() : names.front();
    fs::rename(folder.write("other", "someone else's"), folder / temporary);

    const auto committed = replacement->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message, "the file being written was replaced before it was put in place");
    EXPECT_EQ(content_of(folder / "program"), "old");
    EXPECT_EQ(content_of(folder / temporary), "someone else's");
}

}  // namespace
}  // namespace bw
