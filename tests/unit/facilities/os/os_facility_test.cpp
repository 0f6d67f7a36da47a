#include "facilities/os/os_facility.h"

#include <gtest/gtest.h>

#include "../recorded_call.h"
#include "facilities/os/posix_locale.h"

namespace bw {
namespace {

Json ask(std::string_view query) {
    testing::RecordedCall recorded("os." + std::string(query), Json::object());
    EXPECT_TRUE(make_os_facility()->handle(query, recorded.call));
    const Json* answer = recorded.json();
    return answer != nullptr ? *answer : Json("not a JSON answer");
}

TEST(OsFacility, AnswersTheSevenQueriesForLinux) {
    EXPECT_EQ(ask("exe_extension"), "");
    EXPECT_EQ(ask("family"), "unix");
    EXPECT_EQ(ask("os_type"), "linux");
    EXPECT_EQ(ask("platform"), "linux");
    for (const char* query : {"arch", "version"}) {
        const Json answer = ask(query);
        EXPECT_TRUE(answer.is_string() && !answer.get<std::string>().empty()) << query << ": " << answer;
    }
    const Json locale = ask("locale");
    EXPECT_TRUE(locale.is_null() ||
                (locale.is_string() && locale.get<std::string>().find('_') == std::string::npos))
        << locale;
}

TEST(OsFacility, HasNoHostNameQuery) {
    testing::RecordedCall recorded("os.hostname", Json::object());
    EXPECT_FALSE(make_os_facility()->handle("hostname", recorded.call));
    EXPECT_FALSE(recorded.answered_now());
}

TEST(PosixLocale, BecomesABcp47Tag) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"en_GB.UTF-8", "en-GB"},
        {"de_DE@euro", "de-DE"},
        {"sr_RS.UTF-8@latin", "sr-RS"},
        {"fr", "fr"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [posix, tag] : cases) EXPECT_EQ(os::bcp47_tag(posix), tag) << posix;
}

}  // namespace
}  // namespace bw
