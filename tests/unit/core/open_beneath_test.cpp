#include "core/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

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

// A system-call filter on the calling thread alone (and threads it would start) that answers
// openat2 with EPERM, as some container and service sandboxes do; false when none can be set.
bool refuse_openat2_on_this_thread() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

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

TEST_F(OpenBeneath, WalksWithoutLinksWhereAFilterRefusesOpenat2) {
    // The filter dies with this thread; the rest of the process never sees it.
    bool filtered = false;
    int openat2_error = 0;
    std::string file;
    std::string link;
    std::thread sandboxed([&] {
        filtered = refuse_openat2_on_this_thread();
        if (!filtered) return;
        open_how how{};
        errno = 0;
        if (::syscall(SYS_openat2, AT_FDCWD, root.path().c_str(), &how, sizeof how) < 0) openat2_error = errno;
        file = outcome(open_beneath, "sub/inner");
        link = outcome(open_beneath, "inside");
    });
    sandboxed.join();
    if (!filtered) GTEST_SKIP() << "no system-call filter can be set here";
    ASSERT_EQ(openat2_error, EPERM);
    EXPECT_EQ(file, "ok inner");
    EXPECT_EQ(link, "ELOOP") << "the walk that follows no link";
}

}  // namespace
}  // namespace bw
