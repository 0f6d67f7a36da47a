/*
 * Tests how a posted call message is split and routed. The body carries a length-prefixed JSON
 * head followed by byte parts, and the head needs the run's key as lowercase hex and a text
 * command name before anything else in it is read. The fixture's router has no facilities and a
 * native handler that echoes what decoding produced: the bytes, or the name with the JSON
 * arguments. Every refusal is expected as an error answer, not a thrown exception.
 */
#include "shell/call_message.h"

#include <gtest/gtest.h>

#include "../support/captured_reply.h"
#include "shell/command_router.h"

namespace bw {
namespace {

// Thirty-two hex digits; the router is built with the key parsed from this text.
constexpr std::string_view key_hex = "00112233445566778899aabbccddeeff";

// Builds depth levels of nested empty arrays, e.g. nested(2) gives [[]], to probe the nesting
// limit.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Wraps the given members in an object whose first member is the correct key, so the cases differ
// only in what follows it.
std::string keyed(std::string_view rest) { return "{\"key\":\"" + std::string(key_hex) + "\"," + std::string(rest) + "}"; }

// Native commands answer with the arguments they received, so the tests see what was decoded.
class CallMessageTest : public ::testing::Test {
protected:
    // The facility list is empty, so the native handler is the only handler; it always answers and
    // returns true.
    CallMessageTest()
        : router_(context_, *parse_call_key(key_hex), {}, [](ipc::CommandCall& call, const AppContext&) {
              if (const auto* bytes = std::get_if<Bytes>(&call.payload)) {
                  call.reply.resolve_bytes(*bytes);
              } else {
                  call.reply.resolve(Json{{"cmd", call.name}, {"args", std::get<Json>(call.payload)}});
              }
              return true;
          }) {}

    std::string route(std::string_view head, std::string_view byte_parts = {}) {
        test::CapturedReply reply;
        ipc::CommandCall call;
        // Every call comes from the main window at the app's own origin.
        call.caller = {"main", "main", "app://localhost", true};
        call.reply = reply.reply();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(byte_parts.data());
        // The byte parts travel beside the head as a span; an empty view gives an empty span.
        route_call_message(router_, head, {bytes, byte_parts.size()}, std::move(call));
        // The answer is turned into one comparable string: the refusal text, the raw bytes as
        // text, or the JSON dump.
        const ipc::Answer answer = reply.wait();
        if (const auto* error = std::get_if<ipc::ErrorText>(&answer)) return "refused: " + error->text;
        if (const auto* raw = std::get_if<Bytes>(&answer)) return "bytes: " + std::string(raw->begin(), raw->end());
        return std::get<Json>(answer).dump();
    }

    AppContext context_{};
    CommandRouter router_;
};

TEST_F(CallMessageTest, RefusesWhatTheBridgeNeverSendsWithoutThrowing) {
    const std::string malformed = "refused: " + std::string(malformed_call_text);
    const std::string no_key = "refused: " + std::string(invalid_call_key_text);
    // The same digits in uppercase count as no key.
    const std::string upper_key = "{\"key\":\"00112233445566778899AABBCCDDEEFF\",\"cmd\":\"a\"}";
    // With the key, raw must be a bool and blobs an array of whole numbers whose lengths fit the
    // bytes sent (none here, so [1] fails). Nesting of 256 levels is refused, while 255 passes in
    // the next test.
    const struct {
        std::string head;
        std::string expected;
    } cases[] = {
        {"[1]", malformed},
        {"{", malformed},
        {"", malformed},
        {"{\"key\":\"" + std::string(key_hex) + "\"}", malformed},
        {keyed("\"cmd\":5"), malformed},
        // JSON.stringify writes a lone surrogate as an escape, which is no text.
        {keyed("\"cmd\":\"\\ud800\""), malformed},
        // Without the key nothing past the name is looked at.
        {"{\"cmd\":\"x\",\"raw\":1}", no_key},
        {"{\"cmd\":\"x\",\"raw\":null}", no_key},
        {"{\"cmd\":\"x\",\"args\":" + nested(100000) + "}", no_key},
        {upper_key, no_key},
        {"{\"key\":\"00112233445566778899aabbccddeefg\",\"cmd\":\"a\"}", no_key},
        {"{\"key\":\"00112233445566778899aabbccddeef\",\"cmd\":\"a\"}", no_key},
        {"{\"key\":\"+0112233445566778899aabbccddeeff\",\"cmd\":\"a\"}", no_key},
        {"{\"key\":null,\"cmd\":\"a\"}", no_key},
        {keyed("\"cmd\":\"a\",\"raw\":1"), malformed},
        {keyed("\"cmd\":\"a\",\"raw\":null"), malformed},
        {keyed("\"cmd\":\"a\",\"blobs\":{}"), malformed},
        {keyed("\"cmd\":\"a\",\"blobs\":[-1]"), malformed},
        {keyed("\"cmd\":\"a\",\"blobs\":[1.5]"), malformed},
        {keyed("\"cmd\":\"a\",\"blobs\":[1]"), malformed},
        {keyed("\"cmd\":\"a\",\"args\":" + nested(100000)), "refused: " + std::string(nested_too_deeply_text)},
        {keyed("\"cmd\":\"a\",\"args\":" + nested(256)), "refused: " + std::string(nested_too_deeply_text)},
    };
    // Heads are cut to 80 characters in failure output because the deep cases run to 200000
    // characters.
    for (const auto& c : cases) EXPECT_EQ(route(c.head), c.expected) << c.head.substr(0, 80);
}

TEST_F(CallMessageTest, DecodesArgumentsAndPutsByteParts) {
    // A missing args member decodes as an empty object.
    EXPECT_EQ(route(keyed("\"cmd\":\"a\"")), R"({"args":{},"cmd":"a"})");
    // Extra members such as headers are ignored, and raw false with an empty blobs list gives a
    // JSON payload.
    EXPECT_EQ(route(keyed("\"cmd\":\"a\",\"headers\":{},\"raw\":false,\"blobs\":[],\"args\":{\"path\":\"p\"}")),
              R"({"args":{"path":"p"},"cmd":"a"})");
    EXPECT_EQ(route(keyed("\"cmd\":\"a\",\"args\":" + nested(255))),
              R"({"args":)" + nested(255) + R"(,"cmd":"a"})");
    // With raw true the blob lengths cut the byte parts: [2] over "xyz" takes "xy", the last byte
    // is dropped and the args are not answered.
    EXPECT_EQ(route(keyed("\"cmd\":\"a\",\"raw\":true,\"blobs\":[2],\"args\":null"), "xyz"), "bytes: xy");
    // Raw true with an empty blobs list answers empty bytes.
    EXPECT_EQ(route(keyed("\"cmd\":\"a\",\"raw\":true,\"blobs\":[],\"args\":null")), "bytes: ");
    // The second part stands where the bridge took it out; an index without a part stays as sent.
    EXPECT_EQ(route(keyed("\"cmd\":\"a\",\"blobs\":[1,2],\"args\":{\"d\":[{\"__bwBytes\":1},{\"__bwBytes\":2}]}"),
                    "abc"),
              R"({"args":{"d":[{"bytes":[98,99],"subtype":null},{"__bwBytes":2}]},"cmd":"a"})");
}

// The body starts with the head's length as four little-endian bytes, and everything after the
// head is the byte parts.
TEST(SplitPostedCall, FramesTheHeadByItsLength) {
    const auto split = [](std::string body) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
        const auto posted = split_posted_call({data, body.size()});
        return posted ? std::string(posted->head) + "|" +
                            std::string(reinterpret_cast<const char*>(posted->byte_parts.data()),
                                        posted->byte_parts.size())
                      : "refused: " + posted.error().message;
    };
    const std::string malformed = "refused: " + std::string(malformed_call_text);
    EXPECT_EQ(split(std::string("\x02\0\0\0{}ab", 8)), "{}|ab");
    // A zero length gives an empty head and no parts instead of a refusal.
    EXPECT_EQ(split(std::string("\0\0\0\0", 4)), "|");
    // A declared length of 3 with only 2 bytes left is refused, as are a length near 2^32 and a
    // prefix shorter than four bytes.
    EXPECT_EQ(split(std::string("\x03\0\0\0{}", 6)), malformed);
    EXPECT_EQ(split(std::string("\xff\xff\xff\xff{}", 6)), malformed);
    EXPECT_EQ(split(std::string("\x02\0\0", 3)), malformed);
}

}  // namespace
}  // namespace bw
