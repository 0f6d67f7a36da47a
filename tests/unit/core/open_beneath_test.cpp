#include "core/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/file_descriptor.h"
#include "../support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// folder/{file, sub/inner, inside -> file, up -> ../outside/secret, absolute -> <outside>/secret,
// sub-link -> sub, new-link -> created}, and outside/secret beside it.
class OpenBeneath : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "folder" / "sub");
        fs::create_directories(root / "outside");
        root.write("folder/file", "file");
        root.write("folder/sub/inner", "inner");
        root.write("outside/secret", "secret");
        fs::create_symlink("file", root / "folder" / "inside");
        fs::create_symlink("../outside/secret", root / "folder" / "up");
        fs::create_symlink(root / "outside" / "secret", root / "folder" / "absolute");
        fs::create_directory_symlink("sub", root / "folder" / "sub-link");
        fs::create_symlink("created", root / "folder" / "new-link");
    }

    // "ok <content>" or the errno's name, for one open with `flags`.
    template <class Opener>
    std::string outcome(Opener open, const char* relative, int flags = O_RDONLY) {
        const FileDescriptor folder(::open((root / "folder").c_str(), O_PATH | O_DIRECTORY));
        const FileDescriptor file(open(folder.get(), relative, flags, 0600));
        if (file.get() < 0) return strerrorname_np(errno);
        char buffer[16] = {};
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        return "ok " + std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }

    test::TempFolder root;
};

TEST_F(OpenBeneath, FollowsLinksOnlyWhileTheyStayBelowTheFolder) {
    struct Case {
        const char* relative;
        std::string with_openat2;
        std::string walking_without_links;
    };
    const Case cases[] = {
        {"file", "ok file", "ok file"},
        {"sub/inner", "ok inner", "ok inner"},
        {"inside", "ok file", "ELOOP"},
        {"sub-link/inner", "ok inner", "ELOOP"},
        {"sub/../file", "ok file", "EXDEV"},
        {"up", "EXDEV", "ELOOP"},
        {"absolute", "EXDEV", "ELOOP"},
        {"../outside/secret", "EXDEV", "EXDEV"},
        {"missing", "ENOENT", "ENOENT"},
        {"file/below", "ENOTDIR", "ENOTDIR"},
        {"file/", "ENOTDIR", "ENOTDIR"},
        {"sub/", "ok ", "ok "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(outcome(open_beneath, c.relative), c.with_openat2);
        EXPECT_EQ(outcome(open_beneath_without_links, c.relative), c.walking_without_links);
    }
}

TEST_F(OpenBeneath, CreatesThroughALinkOnlyBelowTheFolder) {
    EXPECT_EQ(outcome(open_beneath, "new-link", O_WRONLY | O_CREAT), "ok ");
    EXPECT_TRUE(fs::exists(root / "folder" / "created"));
    fs::create_symlink("../outside/made", root / "folder" / "out-link");
    EXPECT_EQ(outcome(open_beneath, "out-link", O_WRONLY | O_CREAT), "EXDEV");
    EXPECT_EQ(outcome(open_beneath_without_links, "out-link", O_WRONLY | O_CREAT), "ELOOP");
    EXPECT_FALSE(fs::exists(root / "outside" / "made"));
}

}  // namespace
}  // namespace bw
