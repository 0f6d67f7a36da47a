/*
 * Drives the session token commands for load, save and clear through a recorded IPC call against
 * an in-memory token store, and checks each answer as one line of text. Tests seed the store
 * directly through its record field and make it fail by setting its failure text. A save with
 * arguments that cannot be decoded, or one that meets a failing store, leaves the earlier record
 * in place.
 */
#include "session/session_commands.h"

#include <gtest/gtest.h>

#include "../facilities/recorded_call.h"
#include "in_memory_token_store.h"

namespace bw::session {
namespace {

// Seed record for tests that need something stored beforehand; its expiry is text, while the save
// tests also use null and an integer.
const SessionTokens earlier{"access-1", "refresh-1", "2025-03-07T14:05:09Z"};

class SessionCommands : public ::testing::Test {
protected:
    // The answer as one comparable line: "resolved <JSON>" or "rejected <text>".
    std::string run(void (*command)(ipc::CommandCall&, TokenStore&), std::string name,
                    Json args = Json::object()) {
        // The recorded call captures whichever answer the command gives, so a JSON value, an error
        // text or neither can be told apart afterwards.
        testing::RecordedCall recorded(std::move(name), std::move(args));
        command(recorded.call, store);
        if (const Json* value = recorded.json()) return "resolved " + value->dump();
        if (const std::string* error = recorded.error()) return "rejected " + *error;
        // Reached only when neither a JSON value nor an error was recorded, so a bytes answer
        // shows up as this fixed text.
        return "resolved bytes";
    }

    // Each wrapper passes the command's own name, which appears in the argument-decoding errors
    // checked below.
    std::string load() { return run(session_tokens_load, "session_tokens_load"); }
    std::string save(Json args) { return run(session_tokens_save, "session_tokens_save", std::move(args)); }
    std::string clear() { return run(session_tokens_clear, "session_tokens_clear"); }

    testing::InMemoryTokenStore store;
};

// A fresh store answers with JSON null, not an error.
TEST_F(SessionCommands, LoadsNullWhenNothingIsStored) { EXPECT_EQ(load(), "resolved null"); }

TEST_F(SessionCommands, GivesBackWhatWasSavedWithAnyExpiryValue) {
    // The expiry comes back in the same JSON shape it was saved with, whether null, a number or
    // text.
    for (const Json& expires_at : {Json(nullptr), Json(1741356309), Json("2025-03-07T14:05:09Z")}) {
        const Json tokens{{"accessToken", "eyJ.a"}, {"refreshToken", "r-1"}, {"expiresAt", expires_at}};
        // A successful save resolves with null, which is asserted before loading.
        ASSERT_EQ(save(tokens), "resolved null");
        EXPECT_EQ(load(), "resolved " + tokens.dump()) << expires_at;
    }
}

TEST_F(SessionCommands, ASecondSaveReplacesTheFirst) {
    ASSERT_EQ(save({{"accessToken", "a-1"}, {"refreshToken", "r-1"}, {"expiresAt", 1}}), "resolved null");
    ASSERT_EQ(save({{"accessToken", "a-2"}, {"refreshToken", "r-2"}, {"expiresAt", 2}}), "resolved null");
    // The expected text lists keys alphabetically, as the dump writes them, not in the order they
    // were saved.
    EXPECT_EQ(load(), R"(resolved {"accessToken":"a-2","expiresAt":2,"refreshToken":"r-2"})");
}

TEST_F(SessionCommands, ClearLeavesNothingAndMayFindNothing) {
    store.record = earlier;
    EXPECT_EQ(clear(), "resolved null");
    EXPECT_EQ(load(), "resolved null");
    // Clearing an already empty store still resolves with null instead of reporting that nothing
    // was there.
    EXPECT_EQ(clear(), "resolved null");
}

TEST_F(SessionCommands, RefusesUndecodableArgumentsAndKeepsTheRecord) {
    store.record = earlier;
    // The first offending key is named in the order accessToken, refreshToken, expiresAt, so the
    // empty object reports accessToken; a null expiresAt counts as present, but a null
    // refreshToken is a type error.
    const std::pair<Json, std::string> cases[] = {
        {{{"accessToken", "a"}, {"expiresAt", nullptr}},
         "invalid args `refreshToken` for command `session_tokens_save`: command session_tokens_save missing "
         "required "
         "key refreshToken"},
        {Json::object(),
         "invalid args `accessToken` for command `session_tokens_save`: command session_tokens_save missing "
         "required "
         "key accessToken"},
        {{{"accessToken", "a"}, {"refreshToken", "r"}},
         "invalid args `expiresAt` for command `session_tokens_save`: command session_tokens_save missing "
         "required "
         "key expiresAt"},
        {{{"accessToken", 5}, {"refreshToken", "r"}, {"expiresAt", nullptr}},
         "invalid args `accessToken` for command `session_tokens_save`: invalid type: integer `5`, expected "
         "a string"},
        {{{"accessToken", "a"}, {"refreshToken", nullptr}, {"expiresAt", nullptr}},
         "invalid args `refreshToken` for command `session_tokens_save`: invalid type: null, expected a "
         "string"},
    };
    for (const auto& [args, text] : cases) {
        EXPECT_EQ(save(args), "rejected " + text) << args;
        // The seeded record must be untouched after each refusal.
        EXPECT_EQ(store.record, earlier) << args;
    }
}

TEST_F(SessionCommands, PassesOnAFailedSaveOrClear) {
    store.record = earlier;
    // With this set, save and clear on the store fail with this text, and the command passes it on
    // as the rejection without any prefix.
    store.failure = "the keyring is locked";
    EXPECT_EQ(save({{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresAt", nullptr}}),
              "rejected the keyring is locked");
    EXPECT_EQ(clear(), "rejected the keyring is locked");
    // Neither failed operation changed the seeded record.
    EXPECT_EQ(store.record, earlier);
}

}  // namespace
}  // namespace bw::session
