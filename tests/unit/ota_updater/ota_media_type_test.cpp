#include "ota_updater/ota_media_type.h"

#include <gtest/gtest.h>

namespace bw::ota_updater {
namespace {

TEST(OtaMediaType, TakesTheCharsetParameter) {
    const struct {
        const char* content_type;
        std::optional<std::string> charset;
    } cases[] = {
        {"text/plain; charset=utf-8", "utf-8"},
        {"text/plain;charset=Shift_JIS", "Shift_JIS"},
        {"application/json; CHARSET=latin1", "latin1"},
        {"text/plain; format=flowed; charset=\"windows-1252\"", "windows-1252"},
        {"text/plain; charset=\"a\\\"b\"", "a\"b"},
        {"text/plain; charset=koi8-r; charset=utf-8", "koi8-r"},
        {"text/plain; charset=utf-8;", "utf-8"},
        {"\ttext/plain ;\tcharset=utf-8 ", "utf-8"},
        {"text/plain; charset=bogus", "bogus"},
        {"text/plain", std::nullopt},
        {"text/plain; format=flowed", std::nullopt},
        {"", std::nullopt},
        {"text", std::nullopt},
        {"text/", std::nullopt},
        {"/plain; charset=utf-8", std::nullopt},
        {"text/plain charset=utf-8", std::nullopt},
        {"text/plain; charset", std::nullopt},
        {"text/plain; charset=", std::nullopt},
        {"text/plain; charset=\"utf-8", std::nullopt},
        {"text/plain; charset=utf 8", std::nullopt},
        {"text/plain; charset=utf-8\x7F", std::nullopt},
        {"text/plain; charset=utf-8\r\n", std::nullopt},
        {"text/plain; charset=\"\xC3\xA9\"", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.content_type);
        EXPECT_EQ(charset_parameter(test.content_type), test.charset);
    }
}

}  // namespace
}  // namespace bw::ota_updater
