/*
 * Checks apply_ota_path_rule, which takes a candidate path, the OTA cache folder and the current
 * folder, and either refuses the candidate or splits it into the folder and a relative remainder
 * below it. The table test compares the joined halves of each accepted candidate with its
 * lexically normalised text. The other tests check the two refusal messages and that a relative
 * candidate needs a known current folder.
 */
#include "ota_updater/ota_path_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The cache folder every case is judged against; candidates are built by appending to it, so
// siblings that differ by one character can be tried.
const std::string A = "/home/user/.local/share/com.brindlewharf.invoices/ota";

TEST(OtaPathRule, AcceptsOnlyPathsInsideTheFolderInNormalisedForm) {
    struct Case {
        const char* name;
        std::string candidate;
        std::string current_folder;
        std::optional<std::string> accepted_as;  // nullopt: refused
    };
    // Accepted cases show lexical normalisation only: dot, dot-dot and doubled separators are
    // folded, while a back slash and an embedded NUL stay part of a name. The folder itself is
    // refused in every spelling tried, so only paths strictly below it are expected to pass.
    const Case cases[] = {
        {"file in the folder", A + "/active.json", "/", A + "/active.json"},
        {"dot-dot inside", A + "/sub/../active.json", "/", A + "/active.json"},
        {"dot and doubled separators", A + "//./active.json", "/", A + "/active.json"},
        {"deeper file", A + "/sub/app-1.16.0.js", "/", A + "/sub/app-1.16.0.js"},
        {"trailing separator kept", A + "/sub/", "/", A + "/sub/"},
        {"dot-dot above the root stays at the root", "/../.." + A + "/active.json", "/", A + "/active.json"},
        {"back slash is part of a name", A + "/a\\b.json", "/", A + "/a\\b.json"},
        {"NUL kept, never cut", A + "/active.json\0.txt"s, "/", A + "/active.json\0.txt"s},
        {"relative from inside", "active.json", A, A + "/active.json"},
        {"relative climbing inside", "../active.json", A + "/sub", A + "/active.json"},
        {"relative from outside", "active.json", "/tmp", std::nullopt},
        {"climbing out", A + "/../x", "/", std::nullopt},
        {"climbing out and back to a sibling", A + "/sub/../../ota2/x", "/", std::nullopt},
        {"sibling with a longer name", A + "2/x", "/", std::nullopt},
        {"sibling with a suffix", A + ".old/x", "/", std::nullopt},
        {"the folder itself", A, "/", std::nullopt},
        {"the folder with a separator", A + "/", "/", std::nullopt},
        {"the folder through a dot", A + "/.", "/", std::nullopt},
        {"the folder through dot-dot", A + "/sub/..", "/", std::nullopt},
        {"empty", "", A, std::nullopt},
        {"back slash does not separate", A + "\\active.json", "/", std::nullopt},
        {"names compare with letter case", "/home/user/.local/share/com.brindlewharf.invoices/OTA/active.json", "/",
         std::nullopt},
        {"a foreign absolute path", "/etc/passwd", A, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current folder is used to place relative candidates; absolute candidates are given
        // "/" so it cannot matter.
        const auto result = apply_ota_path_rule(c.candidate, fs::path(A), fs::path(c.current_folder));
        if (c.accepted_as) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // Split where the folder ends, so that the file is opened below it.
            EXPECT_EQ(result->folder.native(), A);
            // The remainder must be relative, because std::filesystem's operator/ with an absolute
            // right side would replace the folder instead of going below it.
            EXPECT_TRUE(result->beneath.is_relative()) << result->beneath;
            // Joining the halves must give the normalised text exactly, e.g. A +
            // "/sub/../active.json" comes back as A + "/active.json".
            EXPECT_EQ((result->folder / result->beneath).native(), *c.accepted_as);
        } else {
            // On an unexpected success, the streamed remainder shows what was accepted.
            EXPECT_FALSE(result.ok()) << result->beneath;
        }
    }
}

TEST(OtaPathRule, RefusalNamesThePathGiven) {
    // The refusal message carries the candidate as it was given.
    EXPECT_EQ(apply_ota_path_rule("/etc/passwd", fs::path(A), fs::path("/")).error().message,
              "path is outside the OTA cache folder: /etc/passwd");
    // With no cache folder known, even a path that would lie inside it is refused, under a message
    // of its own.
    EXPECT_EQ(apply_ota_path_rule(A + "/active.json", std::nullopt, fs::path("/")).error().message,
              "path refused, the OTA cache folder is unknown: " + A + "/active.json");
}

TEST(OtaPathRule, RelativePathNeedsAKnownCurrentFolder) {
    // Without a current folder a relative candidate cannot be placed and is refused, while an
    // absolute one still passes.
    EXPECT_FALSE(apply_ota_path_rule("active.json", fs::path(A), std::nullopt).ok());
    EXPECT_TRUE(apply_ota_path_rule(A + "/active.json", fs::path(A), std::nullopt).ok());
}

}  // namespace
}  // namespace bw::ota_updater
