#include "lib/file_task_key.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bw {
namespace {

// /proc is a mount of its own wherever the host runs (the file facility relies on it).
TEST(MountOf, PlacesAPathOnTheMountOfItsLongestMountPointByName) {
    const auto proc = mount_of("/proc");
    const auto root = mount_of("/");
    ASSERT_TRUE(proc && root);
    ASSERT_NE(*proc, *root);
    const struct {
        const char* path;
        std::optional<std::uint64_t> mount;
    } cases[] = {
        {"/proc/self/status", proc},
        {"/proc/", proc},
        {"/proc/../proc/./self", proc},
        // Lexically, without looking: ".." leaves /proc by name.
        {"/proc/self/..//../etc", root},
        {"/processed/scan.pdf", root},
        {"/no-such-folder/deeper/scan.pdf", root},
        {"relative/scan.pdf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, mount] : cases) EXPECT_EQ(mount_of(path), mount) << path;
}

// Whether this process may take a mount namespace of its own and mount in it; tried in a child.
bool mounts_allowed() {
    const pid_t child = ::fork();
    if (child == 0) {
        std::_Exit(::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                       ? 0
                       : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a fresh process with a mount namespace of its own: a folder on which a file system is
// mounted after a first look is then seen on the new mount. Exit codes: 0 seen, 1 still the old
// mount, 2 the mount failed.
[[noreturn]] void mount_on_a_folder_looked_at_before() {
    char folder[] = "/tmp/bw-mount-XXXXXX";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mkdtemp(folder) == nullptr) {
        std::_Exit(2);
    }
    const std::string inside = std::string(folder) + "/inbox/scan.pdf";
    const auto before = mount_of(inside);
    if (::mount("tmpfs", folder, "tmpfs", 0, nullptr) != 0) std::_Exit(2);
    const auto after = mount_of(inside);
    const bool seen = before && after && before != after && after == mount_of(folder);
    ::umount(folder);
    ::rmdir(folder);
    std::_Exit(seen ? 0 : 1);
}

TEST(MountOf, SeesAMountThatCameAfterTheFirstLook) {
    if (!mounts_allowed()) GTEST_SKIP() << "no mount namespace of its own allowed here";
    // The death test's own process looks at the table first after taking its namespace.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mount_on_a_folder_looked_at_before(), ::testing::ExitedWithCode(0), "");
}

TEST(FileTaskKey, IsTheMountOfThePathTheCommandWorksOn) {
    const std::uint64_t proc = *mount_of("/proc");
    const std::uint64_t root = *mount_of("/");
    const struct {
        ipc::Payload payload;
        TaskKey key;
    } cases[] = {
        {Json{{"path", "/proc/self"}}, proc},
        {Json{{"oldPath", "/proc/a"}, {"newPath", "/b"}}, proc},
        {Json{{"url", "https://example.com/x"}, {"destPath", "/proc/x"}}, proc},
        {Json{{"path", "/tmp/x"}, {"oldPath", "/proc/x"}}, *mount_of("/tmp/x")},
        {Json{{"path", "/"}}, root},
        {Json{{"path", 5}}, 0},
        {Json{{"path", "relative"}}, 0},
        {Json{{"url", "https://example.com/x"}}, 0},
        {Json::object(), 0},
        {Json::array({"/proc"}), 0},
        {Bytes{'/', 'p'}, 0},
    };
    for (const auto& [payload, key] : cases) {
        ipc::CommandCall call;
        call.payload = payload;
        const auto* args = std::get_if<Json>(&payload);
        EXPECT_EQ(file_task_key(call), key) << (args != nullptr ? args->dump() : "bytes");
    }
}

}  // namespace
}  // namespace bw
