/*
 * Tests how arg_string, arg_bytes and arg_value read a named key from a command call's payload,
 * and what error each returns when it cannot. Every error message names the key and the command.
 * The string cases run through a table in which a null expected message means the value "a" must
 * be read.
 */
#include "ipc/args.h"

#include <gtest/gtest.h>

namespace bw::ipc {
namespace {

CommandCall call_with(std::string name, Payload payload) {
    CommandCall call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    return call;
}

struct StringCase {
    const char* label;
    Payload payload;
    const char* expected;  // nullptr: the value "a" is taken
};

TEST(ArgString, TakesTextOrSaysWhyNot) {
    // A payload that is not an object gets the same missing-key text as an empty object. A Bytes
    // payload gets its own message.
    const StringCase cases[] = {
        {"text", Json{{"path", "a"}, {"extra", 1}}, nullptr},
        {"missing", Json::object(),
         "invalid args `path` for command `ota_read`: command ota_read missing required key path"},
        {"not an object", Json::array(),
         "invalid args `path` for command `ota_read`: command ota_read missing required key path"},
        {"number", Json{{"path", 5}},
         "invalid args `path` for command `ota_read`: invalid type: integer `5`, expected a string"},
        {"null", Json{{"path", nullptr}},
         "invalid args `path` for command `ota_read`: invalid type: null, expected a string"},
        {"bytes payload", Bytes{1, 2},
         "invalid args `path` for command `ota_read`: command ota_read expected a value for key path but the IPC "
         "call used a bytes payload"},
    };
    for (const auto& c : cases) {
        const auto result = arg_string(call_with("ota_read", c.payload), "path");
        if (c.expected == nullptr) {
            ASSERT_TRUE(result.ok()) << c.label;
            EXPECT_EQ(*result, "a");
        } else {
            ASSERT_FALSE(result.ok()) << c.label;
            EXPECT_EQ(result.error().message, c.expected) << c.label;
        }
    }
}

TEST(ArgBytes, AcceptsRawBinaryAndByteLists) {
    // A JSON binary value is accepted as raw bytes.
    EXPECT_EQ(*arg_bytes(call_with("c", Json{{"data", Json::binary({1, 2, 255})}}), "data"), (Bytes{1, 2, 255}));
    // A plain array of integers is accepted too, and 255 is kept as a byte.
    EXPECT_EQ(*arg_bytes(call_with("c", Json{{"data", {1, 2, 255}}}), "data"), (Bytes{1, 2, 255}));
    // 256 does not fit in a byte, so the list is refused.
    EXPECT_FALSE(arg_bytes(call_with("c", Json{{"data", {256}}}), "data").ok());
    EXPECT_FALSE(arg_bytes(call_with("c", Json{{"data", "text"}}), "data").ok());
}

TEST(ArgValue, AnyValueButAMissingKey) {
    // A null value still counts as present; only an absent key fails.
    EXPECT_TRUE(arg_value(call_with("c", Json{{"expiresAt", nullptr}}), "expiresAt").ok());
    EXPECT_FALSE(arg_value(call_with("c", Json::object()), "expiresAt").ok());
}

}  // namespace
}  // namespace bw::ipc
