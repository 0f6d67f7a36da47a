// Opening a folder starts the desktop's handler for folders, and nothing else. GLib reads the XDG
// folders once per process, so this program points them at folders of its own before anything
// reads them, and installs stand-in handlers there: each writes a line with its kind and its
// descriptor limit to a log.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../unit/facilities/recorded_call.h"
#include "../unit/support/started_at_descriptor_limit.h"
#include "../unit/support/temp_folder.h"
#include "app_context/app_context.h"
#include "facilities/shell/shell_facility.h"

namespace bw {
namespace {

namespace stdfs = std::filesystem;

// Bounds of the race: opens until this many handlers started, or this many opens.
constexpr std::size_t launches_wanted = 40;
constexpr int max_opens = 5'000;
constexpr rlim_t start_limit = 512;
constexpr auto patience = std::chrono::seconds(60);

stdfs::path xdg_root;

stdfs::path launch_log() { return xdg_root / "launches"; }
stdfs::path applications() { return xdg_root / "data" / "applications"; }

void write_file(const stdfs::path& file, const std::string& text) {
    stdfs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A script that logs "<kind> <soft descriptor limit>", and the desktop entry that makes it the
// handler of `types`.
void install_handler(const std::string& kind, const std::string& types) {
    const stdfs::path script = xdg_root / (kind + "-handler.sh");
    write_file(script, "#!/bin/sh\necho \"" + kind + " $(ulimit -n)\" >> '" + launch_log().string() + "'\n");
    stdfs::permissions(script, stdfs::perms::owner_all);
    write_file(applications() / ("bw-" + kind + "-handler.desktop"),
               "[Desktop Entry]\nType=Application\nName=" + kind + " handler\nExec=" + script.string() +
                   " %f\nMimeType=" + types + "\n");
}

std::vector<std::string> launches() {
    std::ifstream file(launch_log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string folder_handler_id() {
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type("inode/directory", FALSE);
    return handler != nullptr ? g_app_info_get_id(handler) : "";
}

// GIO notices changed desktop entries through file monitors, a moment after they change.
template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::remove_all(applications());
        stdfs::remove(launch_log());
        AppContext context{};
        context.config.facility_settings["shell"] = {{"open", true}};
        ASSERT_TRUE(facility->initialise(context));
    }

    testing::RecordedCall open(const stdfs::path& path) {
        testing::RecordedCall recorded("shell.open", {{"path", path.string()}});
        EXPECT_TRUE(facility->handle("open", recorded.call));
        recorded.answer();
        return recorded;
    }

    std::unique_ptr<Facility> facility = make_shell_facility();
};

// The page swaps a script into the folder's name and back while it asks to open the folder: the
// folder passes the check, the script may be there when the desktop is asked. Only the folder
// handler may ever run.
TEST_F(ShellOpen, StartsOnlyTheFolderHandlerWhileAFileIsSwappedIntoTheName) {
    if (!test::StartedAtDescriptorLimit::shows_a_raise(start_limit)) GTEST_SKIP() << "no room to raise the limit";
    // What the host starts gets the limit the host was started with.
    const test::StartedAtDescriptorLimit host_limit(start_limit);
    install_handler("folder", "inode/directory;");
    install_handler("file", "application/x-shellscript;text/plain;application/octet-stream;");
    write_file(xdg_root / "config" / "mimeapps.list",
               "[Default Applications]\ninode/directory=bw-folder-handler.desktop\n"
               "application/x-shellscript=bw-file-handler.desktop\ntext/plain=bw-file-handler.desktop\n"
               "application/octet-stream=bw-file-handler.desktop\n");
    ASSERT_TRUE(wait_until([] { return folder_handler_id() == "bw-folder-handler.desktop"; }));

    const test::TempFolder place;
    const stdfs::path name = place / "invoices";
    const stdfs::path spare = place / "spare";
    stdfs::create_directory(name);
    write_file(spare, "#!/bin/sh\necho swapped\n");
    stdfs::permissions(spare, stdfs::perms::owner_all);

    std::atomic<bool> racing = true;
    std::thread swapper([&] {
        while (racing) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
    });
    std::size_t started = 0;
    std::size_t refused = 0;
    int opens = 0;
    for (; started < launches_wanted && opens < max_opens; ++opens) {
        auto opened = open(name);
        const std::string* error = opened.error();
        if (error == nullptr) {
            ++started;
        } else if (error->starts_with("no such folder: ")) {
            ++refused;
        } else {
            ADD_FAILURE() << *error;
        }
    }
    racing = false;
    swapper.join();
    std::cout << "[ race ] " << opens << " opens, " << started << " started a handler, " << refused << " refused\n";

    // Both outcomes show that the swaps overlapped the calls.
    EXPECT_GT(started, 0U);
    EXPECT_GT(refused, 0U);
    ASSERT_TRUE(wait_until([&] { return launches().size() >= started; }))
        << launches().size() << " of " << started << " handlers ran";
    EXPECT_EQ(launches().size(), started);
    const std::string expected = "folder " + std::to_string(start_limit);
    for (const std::string& launch : launches()) EXPECT_EQ(launch, expected);
}

TEST_F(ShellOpen, RefusesWithAPlainTextWhenNoHandlerForFoldersIsSet) {
    install_handler("file", "application/x-shellscript;text/plain;application/octet-stream;");
    write_file(xdg_root / "config" / "mimeapps.list",
               "[Default Applications]\ntext/plain=bw-file-handler.desktop\n"
               "application/octet-stream=bw-file-handler.desktop\n");
    ASSERT_TRUE(wait_until([] { return folder_handler_id().empty(); }));
    const test::TempFolder folder;

    auto opened = open(folder.path());
    ASSERT_NE(opened.error(), nullptr);
    EXPECT_EQ(*opened.error(), "the desktop has no program set to open folders");
}

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
    const bw::test::TempFolder root;
    bw::xdg_root = root.path();
    // The shared MIME database stays, so that a file's type reads as it would on a desktop.
    const bw::stdfs::path system_data = root / "system-data";
    bw::stdfs::create_directories(system_data);
    std::error_code no_database;
    bw::stdfs::create_directory_symlink("/usr/share/mime", system_data / "mime", no_database);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", system_data.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "system-config").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
