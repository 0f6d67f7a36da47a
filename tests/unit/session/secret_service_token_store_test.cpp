#include "platform/linux/secret_service_token_store.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace bw::platform {
namespace {

// Runs against the session bus's Secret Service, under an application name of its own so that
// a real session on the same keyring is never touched. Without a reachable service it is skipped,
// unless BW_REQUIRE_KEYRING is set (as the test script does): start it with dbus-run-session and
// gnome-keyring-daemon --unlock --components=secrets.
class SecretServiceTokenStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a session bus libsecret would try to start one of its own.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) unavailable("no session bus");
        if (IsSkipped() || HasFatalFailure()) return;
        if (auto cleared = store->clear(); !cleared) unavailable(cleared.error().message);
    }

    static void unavailable(const std::string& why) {
        if (std::getenv("BW_REQUIRE_KEYRING") != nullptr) {
            FAIL() << "the keyring is required but unavailable: " << why;
        } else {
            GTEST_SKIP() << why;
        }
    }

    void TearDown() override { (void)store->clear(); }

    std::unique_ptr<session::TokenStore> store =
        make_secret_service_token_store("com.brindlewharf.invoices.test-" + std::to_string(::getpid()));
};

TEST_F(SecretServiceTokenStore, LoadsNothingBeforeTheFirstSave) { EXPECT_EQ(store->load(), std::nullopt); }

TEST_F(SecretServiceTokenStore, GivesBackTheLastSavedRecord) {
    for (const Json& expires_at : {Json(nullptr), Json(1741356309), Json("2025-03-07T14:05:09Z")}) {
        const session::SessionTokens tokens{"eyJ.access", "refresh", expires_at};
        ASSERT_TRUE(store->save(tokens));
        EXPECT_EQ(store->load(), tokens) << expires_at;
    }
}

TEST_F(SecretServiceTokenStore, KeepsOneRecordPerApplication) {
    auto other =
        make_secret_service_token_store("com.brindlewharf.invoices.other-" + std::to_string(::getpid()));
    ASSERT_TRUE(store->save({"a", "r", nullptr}));
    EXPECT_EQ(other->load(), std::nullopt);
}

TEST_F(SecretServiceTokenStore, ClearRemovesTheRecordAndMayFindNone) {
    ASSERT_TRUE(store->save({"a", "r", nullptr}));
    ASSERT_TRUE(store->clear());
    EXPECT_EQ(store->load(), std::nullopt);
    EXPECT_TRUE(store->clear());
}

TEST_F(SecretServiceTokenStore, ClearsRunningAtOnceAllSucceed) {
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(store->save({"a", "r", nullptr}));
        std::vector<Result<void>> results(4, success());
        std::vector<std::thread> clears;
        for (auto& result : results) clears.emplace_back([&] { result = store->clear(); });
        for (auto& clear : clears) clear.join();
        for (const auto& result : results) EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        EXPECT_EQ(store->load(), std::nullopt);
    }
}

}  // namespace
}  // namespace bw::platform
