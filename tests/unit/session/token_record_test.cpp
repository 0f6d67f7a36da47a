/*
 * Checks the stored token record format. Encoding and then decoding gives back the same tokens for
 * any JSON expiry, and the entries are stored under snake_case names. Text that is damaged or has
 * the wrong shape decodes to no value rather than an error.
 */
#include "session/token_record.h"

#include <gtest/gtest.h>

namespace bw::session {
namespace {

TEST(TokenRecord, KeepsEveryExpiryValueUnchanged) {
    for (const Json& expires_at :
         {Json(nullptr), Json(1741356309), Json(1.5), Json("2025-03-07T14:05:09Z"), Json{{"at", "x"}}}) {
        // The access token holds a quote, so the round trip also covers escaping.
        const SessionTokens tokens{"eyJ.a\"b", "r-1", expires_at};
        EXPECT_EQ(decode_token_record(encode_token_record(tokens)), tokens) << expires_at;
    }
}

TEST(TokenRecord, StoresTheThreeEntriesUnderTheirNames) {
    EXPECT_EQ(Json::parse(encode_token_record({"a", "r", 7})),
              (Json{{"access_token", "a"}, {"refresh_token", "r"}, {"token_expires_at", 7}}));
}

TEST(TokenRecord, ReadsADamagedRecordAsNothing) {
    // Covers truncated JSON, a top level that is not an object, each missing entry, wrongly typed
    // tokens, and a byte that cannot occur in UTF-8 text.
    for (const char* record : {
             "",
             "not json",
             R"({"access_token":"a","refresh_token":"r","token_expires_at":nul)",
             "null",
             R"(["a","r",null])",
             R"({"refresh_token":"r","token_expires_at":null})",
             R"({"access_token":"a","token_expires_at":null})",
             R"({"access_token":"a","refresh_token":"r"})",
             R"({"access_token":1,"refresh_token":"r","token_expires_at":null})",
             R"({"access_token":"a","refresh_token":null,"token_expires_at":null})",
             "{\"access_token\":\"\xff\",\"refresh_token\":\"r\",\"token_expires_at\":null}",
         }) {
        EXPECT_EQ(decode_token_record(record), std::nullopt) << record;
    }
}

}  // namespace
}  // namespace bw::session
