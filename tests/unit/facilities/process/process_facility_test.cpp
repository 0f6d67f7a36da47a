#include "facilities/process/process_facility.h"

#include <gtest/gtest.h>

#include "../recorded_call.h"

namespace bw {
namespace {

// Only refusals: an accepted exit code would end the application.
TEST(ProcessFacility, RefusesAnExitCodeThatIsNotA32BitInteger) {
    const std::string prefix = "invalid args `code` for command `process.exit`: ";
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "command process.exit missing required key code"},
        {{{"code", "1"}}, "invalid type: string \"1\", expected i32"},
        {{{"code", 1.5}}, "invalid type: floating point `1.5`, expected i32"},
        {{{"code", nullptr}}, "invalid type: null, expected i32"},
        {{{"code", 2147483648}}, "invalid value: integer `2147483648`, expected i32"},
        {{{"code", -2147483649}}, "invalid value: integer `-2147483649`, expected i32"},
    };
    auto facility = make_process_facility();
    for (const auto& [args, reason] : cases) {
        testing::RecordedCall recorded("process.exit", args);
        ASSERT_TRUE(facility->handle("exit", recorded.call));
        ASSERT_NE(recorded.error(), nullptr) << args;
        EXPECT_EQ(*recorded.error(), prefix + reason) << args;
    }
}

TEST(ProcessFacility, KnowsOnlyRestartAndExit) {
    testing::RecordedCall recorded("process.kill", Json::object());
    EXPECT_FALSE(make_process_facility()->handle("kill", recorded.call));
    EXPECT_FALSE(recorded.answered_now());
}

}  // namespace
}  // namespace bw
