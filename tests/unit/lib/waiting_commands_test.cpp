// Commands that wait on something outside the process (a server, the keyring, descriptors) keep
// no other command from answering.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../facilities/recorded_call.h"
#include "../facilities/updater/minisign_keys.h"
#include "../support/captured_reply.h"
#include "../support/loopback_server.h"
#include "app_context/app_context.h"
#include "facilities/fs/fs_facility.h"
#include "facilities/updater/updater_facility.h"
#include "lib/descriptor_limit.h"
#include "lib/dispatch_native_command.h"
#include "lib/file_task_key.h"
#include "lib/network_call_bound.h"
#include "lib/task_runtime.h"
#include "session/session_commands.h"

namespace bw {
namespace {

using testing::RecordedCall;
using testing::ServedConnection;
using testing::ServedRequest;

// A bound so that a regression fails the test instead of hanging it; no timing is asserted.
constexpr auto long_enough = std::chrono::seconds(60);

AppContext context_with_version() {
    AppContext context;
    context.package.version = *SemanticVersion::parse("1.15.0");
    return context;
}

// Runs a native command through the dispatcher, as the page's call would.
RecordedCall dispatch(const std::string& name, const AppContext& context) {
    RecordedCall recorded(name, Json::object());
    EXPECT_TRUE(dispatch_native_command(recorded.call, context)) << name;
    return recorded;
}

bool answers_in_time(RecordedCall& recorded) {
    const auto deadline = std::chrono::steady_clock::now() + long_enough;
    while (!recorded.answered_now()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The quick command, the file commands of the file facility and of the OTA commands, and (when
// the keyring is not the one stuck) the keyring: each answers while the others wait.
void expect_others_answer(const AppContext& context, bool keyring_free) {
    RecordedCall version = dispatch("ota_native_version", context);
    ASSERT_TRUE(answers_in_time(version));
    EXPECT_EQ(*version.json(), "1.15.0");

    const auto files = make_fs_facility();
    RecordedCall exists("fs.exists", Json{{"path", "/"}});
    ASSERT_TRUE(files->handle("exists", exists.call));
    EXPECT_TRUE(answers_in_time(exists));
    RecordedCall read("ota_read", Json{{"path", "/tmp/ota/active.json"}});
    ASSERT_TRUE(dispatch_native_command(read.call, context));
    EXPECT_TRUE(answers_in_time(read));

    if (!keyring_free) return;
    RecordedCall tokens = dispatch("session_tokens_load", context);
    EXPECT_TRUE(answers_in_time(tokens));
}

// Calls held unanswered until the test lets them go.
class HeldCalls {
public:
    void hold() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    bool wait_for_arrivals(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, long_enough, [&] { return arrived_ >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    bool released_ = false;
};

TEST(WaitingCommands, EightHungUpdateChecksKeepNoOtherCommandWaiting) {
    constexpr std::size_t checks = 8;
    const AppContext context = context_with_version();
    HeldCalls held;
    testing::LoopbackServer never_answering([&](const ServedRequest&, ServedConnection& connection) {
        held.hold();
        connection.respond(503, "");
    });
    AppContext updater_context = context_with_version();
    const testing::MinisignKey key;
    updater_context.config.facility_settings["updater"] =
        Json{{"endpoints", {never_answering.url("/invoices/latest.json")}},
             {"pubkey", key.public_key_setting()},
             {"windows", {{"installMode", "passive"}}}};
    const auto updater = make_updater_facility();
    ASSERT_TRUE(updater->initialise(updater_context));

    std::vector<std::unique_ptr<RecordedCall>> pending;
    for (std::size_t i = 0; i < checks; ++i) {
        pending.push_back(std::make_unique<RecordedCall>("updater.check", Json::object()));
        ASSERT_TRUE(updater->handle("check", pending.back()->call));
    }
    // Every worker the checks may take waits on the server now.
    ASSERT_TRUE(held.wait_for_arrivals(std::min(checks, lane_worker_bound(TaskLane::remote))));

    expect_others_answer(context, true);
    for (const auto& check : pending) EXPECT_FALSE(check->answered_now());

    held.release();
    for (const auto& check : pending) EXPECT_NE(check->error(), nullptr);
    never_answering.wait_until_idle();
}

// Reads on a mount that no longer answers (an unreachable share, a hung folder of a user-space
// file system), as many as a page may send at once: a file command on a healthy folder still
// answers. The reads are held by the test; /proc stands for the stalled mount, a mount other than
// the healthy folders'.
TEST(WaitingCommands, AStalledMountKeepsNoOtherCommandWaiting) {
    const AppContext context = context_with_version();
    const TaskKey stalled_mount = file_task_key(RecordedCall("fs.read_file", Json{{"path", "/proc/share/a.pdf"}}).call);
    ASSERT_NE(stalled_mount, file_task_key(RecordedCall("fs.exists", Json{{"path", "/"}}).call));
    constexpr std::size_t reads = 200;
    // Shared with the held tasks, which may still be leaving it when the test ends.
    const auto mount = std::make_shared<HeldCalls>();
    for (std::size_t i = 0; i < reads; ++i) spawn_task(TaskLane::files, stalled_mount, [mount] { mount->hold(); });
    ASSERT_TRUE(mount->wait_for_arrivals(lane_workers_per_key(TaskLane::files)));

    expect_others_answer(context, true);

    mount->release();
    ASSERT_TRUE(mount->wait_for_arrivals(reads));
}

// A keyring that does not answer until the test lets it, as a locked one waits for the user.
class BlockingTokenStore final : public session::TokenStore {
public:
    std::optional<session::SessionTokens> load() override { return calls.hold(), std::nullopt; }
    Result<void> save(const session::SessionTokens&) override { return calls.hold(), success(); }
    Result<void> clear() override { return calls.hold(), success(); }

    HeldCalls calls;
};

TEST(WaitingCommands, TenPendingTokenSavesKeepNoOtherCommandWaiting) {
    constexpr std::size_t saves = 10;
    const AppContext context = context_with_version();
    BlockingTokenStore keyring;
    std::vector<std::unique_ptr<RecordedCall>> pending;
    for (std::size_t i = 0; i < saves; ++i) {
        pending.push_back(std::make_unique<RecordedCall>(
            "session_tokens_save", Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresAt", nullptr}}));
        // The lane the dispatcher gives the keyring commands, shown below by a load that waits too.
        spawn_task(TaskLane::keyring,
                   [&keyring, call = &pending.back()->call] { session::session_tokens_save(*call, keyring); });
    }
    ASSERT_TRUE(keyring.calls.wait_for_arrivals(lane_worker_bound(TaskLane::keyring)));
    RecordedCall load_behind_the_keyring = dispatch("session_tokens_load", context);

    expect_others_answer(context, false);
    EXPECT_FALSE(load_behind_the_keyring.answered_now());
    for (const auto& save : pending) EXPECT_FALSE(save->answered_now());

    keyring.calls.release();
    for (const auto& save : pending) EXPECT_EQ(*save->json(), nullptr);
    EXPECT_TRUE(answers_in_time(load_behind_the_keyring));
}

// Counts the answers of many calls.
class AnswerTally {
public:
    ipc::Reply reply(const std::string& refusal) {
        return ipc::Reply([this, refusal](ipc::Answer answer) {
            const auto* error = std::get_if<ipc::ErrorText>(&answer);
            std::lock_guard lock(mutex_);
            (error != nullptr && error->text == refusal ? refused_ : other_)++;
            changed_.notify_all();
        });
    }
    bool wait_for_refusals(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, long_enough, [&] { return refused_ >= count; });
    }
    std::size_t other() {
        std::lock_guard lock(mutex_);
        return other_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t refused_ = 0;
    std::size_t other_ = 0;
};

std::size_t open_descriptors() {
    const std::filesystem::directory_iterator descriptors("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(descriptors), end(descriptors)));
}

// In a process of its own at a desktop's usual 1,024 descriptors: calls to a server that never
// answers past the bound are refused, and the keyring, which needs descriptors of its own, still
// answers. Exit codes: 0 held, 2 refusals missing, 3 a call answered that should wait, 4 the
// keyring or version did not answer, 5 no listener, 6 the calls within the bound never connected.
[[noreturn]] void fill_the_bound_at_1024_descriptors() {
    const rlimit desktop{1024, 1024};
    ::setrlimit(RLIMIT_NOFILE, &desktop);
    raise_descriptor_limit();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Listens but never accepts: the connections complete, and nothing is ever answered.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4096) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::_Exit(5);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ota-latest.json";

    static const AppContext context = context_with_version();
    constexpr std::size_t calls = 1100;
    const std::size_t bound = network_call_bound();
    AnswerTally tally;
    ::testing::internal::CaptureStderr();
    const std::size_t descriptors_before = open_descriptors();
    for (std::size_t i = 0; i < calls; ++i) {
        ipc::CommandCall call;
        call.name = "ota_fetch_text";
        call.payload = Json{{"url", url}};
        call.reply = tally.reply(too_many_network_calls_text(bound));
        dispatch_native_command(call, context);
    }
    if (!tally.wait_for_refusals(calls - bound)) std::_Exit(2);
    // Every call within the bound holds its connection now.
    const auto deadline = std::chrono::steady_clock::now() + long_enough;
    while (open_descriptors() < descriptors_before + bound) {
        if (std::chrono::steady_clock::now() > deadline) std::_Exit(6);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RecordedCall tokens = dispatch("session_tokens_load", context);
    RecordedCall version = dispatch("ota_native_version", context);
    if (!answers_in_time(tokens) || !answers_in_time(version)) std::_Exit(4);
    if (tally.other() != 0) std::_Exit(3);
    std::cerr << "bound " << bound << " held at 1024 descriptors\n";
    std::_Exit(0);
}

TEST(WaitingCommands, AtADesktopsDescriptorLimitCallsPastTheBoundAreRefusedAndTheHostGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fill_the_bound_at_1024_descriptors(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bw
