/*
 * Tests PathScope, which admits or refuses a path against allowed and denied patterns whose $NAME
 * variables resolve to folders. The fixture builds a private tree under /tmp with symbolic links
 * leading out of home, back into it, to nowhere and in a loop, and gives the scope a lookup that
 * maps HOME, DOCUMENT and TEMP into that tree. Links and .. are resolved to decide admission, but
 * the path returned is the one named, with . and .. folded out. Relative paths start at the
 * current folder and denied patterns win. Reserved places are refused outright, while the folders
 * holding them may be reached but not moved.
 */
#include "shell/path_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace bw {
namespace {

namespace fs = std::filesystem;

// Wraps each pattern as a {"path": ...} entry, the shape in which the scope reads allowed and
// denied values.
ScopeValues folder_scope(std::initializer_list<const char*> allowed, std::initializer_list<const char*> denied = {}) {
    ScopeValues values;
    for (const char* path : allowed) values.allowed.push_back({{"path", path}});
    for (const char* path : denied) values.denied.push_back({{"path", path}});
    return values;
}

// A private tree that stands in for the user's folders:
//   root/home/{docs/, a.pdf, link-to-etc -> root/etc, link-to-docs -> docs, dangling -> root/etc/new}
//   root/homeland/, root/etc/passwd, root/tmp/
class PathScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bw-path-scope-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so name then holds the folder it created.
        ASSERT_NE(mkdtemp(name), nullptr);
        // Resolved so that expected paths match what the scope produces even where /tmp is reached
        // through a link.
        root_ = fs::canonical(name);
        for (const char* folder : {"home/docs", "homeland", "etc", "tmp"}) fs::create_directories(root_ / folder);
        std::ofstream(root_ / "home/a.pdf") << "pdf";
        std::ofstream(root_ / "etc/passwd") << "secret";
        fs::create_directory_symlink(root_ / "etc", root_ / "home/link-to-etc");
        // A relative target keeps this link inside home, while link-to-etc has an absolute target
        // leading out.
        fs::create_directory_symlink("docs", root_ / "home/link-to-docs");
        // Points at a file that does not exist, so the link cannot be resolved.
        fs::create_symlink(root_ / "etc/new", root_ / "home/dangling");
        // Two links naming each other, so neither ever resolves.
        fs::create_symlink("loop-b", root_ / "home/loop-a");
        fs::create_symlink("loop-a", root_ / "home/loop-b");
        folders_ = {{"HOME", root_ / "home"}, {"DOCUMENT", root_ / "home/docs"}, {"TEMP", root_ / "tmp"}};
    }
    void TearDown() override {
        std::error_code ignored;
        // Restores the working folder, which one test changes, before removing the tree it may
        // stand in; errors are ignored so teardown never fails.
        fs::current_path(start_folder_, ignored);
        fs::remove_all(root_, ignored);
    }

    PathScope scope(const ScopeValues& values) const {
        // Unknown variable names resolve to nothing, which the pattern tests rely on.
        return PathScope(values, [this](std::string_view name) -> std::optional<fs::path> {
            const auto found = folders_.find(std::string(name));
            if (found == folders_.end()) return std::nullopt;
            return found->second;
        });
    }
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
    fs::path start_folder_ = fs::current_path();
    std::map<std::string, fs::path> folders_;
};

TEST_F(PathScopeTest, FoldersAndEverythingBelowThemAreAdmitted) {
    const auto home = scope(folder_scope({"$HOME", "$HOME/**", "$TEMP", "$TEMP/**"}));
    const std::string admitted[] = {
        at("home"), at("home/"), at("home/a.pdf"), at("home/docs"), at("home/not/yet/made.pdf"),
        at("tmp"), at("tmp/x"), at("home/docs/../a.pdf"), at("home/./docs"),
        at("home/link-to-docs/x.pdf"),
        // Percent-encoded text is an ordinary name and stays below the folder.
        at("home/%2e%2e/%2e%2e/etc/passwd"), at("home/..%2f..%2fetc"),
    };
    for (const auto& path : admitted) {
        const auto result = home.admit(path);
        ASSERT_TRUE(result) << path << ": " << result.error().message;
        const std::string comparable = result->string();
        // Only a prefix check, since the exact result differs from case to case.
        EXPECT_TRUE(comparable.starts_with(at("home")) || comparable.starts_with(at("tmp"))) << comparable;
    }
    // The encoded dots stay in the result as a literal folder name.
    EXPECT_EQ(home.admit(at("home/%2e%2e/x")).value(), root_ / "home/%2e%2e/x");
}

TEST_F(PathScopeTest, TheAdmittedPathIsTheOneNamedSoThatALinkStaysALink) {
    // A trailing slash is dropped and . and .. are folded out, but link-to-docs is never replaced
    // by docs.
    const auto home = scope(folder_scope({"$HOME", "$HOME/**"}));
    // The path named, and the path that operations then get.
    const std::pair<std::string, fs::path> cases[] = {
        {at("home/link-to-docs"), root_ / "home/link-to-docs"},
        {at("home/link-to-docs/"), root_ / "home/link-to-docs"},
        {at("home/link-to-docs/x.pdf"), root_ / "home/link-to-docs/x.pdf"},
        {at("home/./docs/../a.pdf"), root_ / "home/a.pdf"},
        // ".." goes by name: the system then walks the same path the check resolved.
        {at("home/link-to-etc/../a.pdf"), root_ / "home/a.pdf"},
    };
    for (const auto& [named, worked_on] : cases) {
        const auto result = home.admit(named);
        ASSERT_TRUE(result) << named << ": " << result.error().message;
        EXPECT_EQ(*result, worked_on) << named;
    }
}

TEST_F(PathScopeTest, PathsOutsideTheFoldersAreForbidden) {
    const auto home = scope(folder_scope({"$HOME", "$HOME/**", "$TEMP", "$TEMP/**"}));
    // Refusals cover the tree root, a sibling that shares the home prefix, .. climbing out, links
    // leading out, a dangling link, a loop, an embedded NUL byte and the empty path.
    const std::string refused[] = {
        "/", "/etc", "/etc/passwd", at(""), at("homeland"), at("homeland/a.pdf"), at("home2"),
        at("home/../etc/passwd"), at("home/docs/../../etc"), at("home/link-to-etc"), at("home/link-to-etc/passwd"),
        at("home/dangling"), at("home/loop-a"), at("home/loop-b/x"), std::string("relative\0/x", 11), "",
    };
    for (const auto& path : refused) {
        const auto result = home.admit(path);
        ASSERT_FALSE(result) << path << " became " << result->string();
        // The refusal text repeats the path exactly as given, even when it is empty.
        EXPECT_EQ(result.error().message, "forbidden path: " + path);
    }
}

TEST_F(PathScopeTest, RelativePathsStartAtTheCurrentFolder) {
    const auto home = scope(folder_scope({"$HOME", "$HOME/**"}));
    // Changes the process-wide working folder; TearDown restores it.
    fs::current_path(root_ / "home");
    EXPECT_EQ(home.admit("docs/x.pdf").value(), root_ / "home/docs/x.pdf");
    // From home, ../etc/passwd leaves the allowed folder.
    EXPECT_FALSE(home.admit("../etc/passwd"));
    fs::current_path(root_);
    // From the tree root, the relative etc lands outside home.
    EXPECT_FALSE(home.admit("etc"));
}

TEST_F(PathScopeTest, PatternsKeepTheirShapeAndDeniedValuesWin) {
    folders_["HOME"] = root_ / "home/";  // a trailing separator changes nothing
    struct Case {
        ScopeValues values;
        const char* path;
        bool admitted;
    };
    const Case cases[] = {
        {folder_scope({"$HOME"}), "home", true},
        {folder_scope({"$HOME"}), "home/a.pdf", false},
        {folder_scope({"$HOME/*"}), "home/a.pdf", true},
        {folder_scope({"$HOME/*"}), "home/docs/x", false},
        {folder_scope({"$HOME/*.pdf"}), "home/a.pdf", true},
        {folder_scope({"$HOME/**"}), "home", false},
        {folder_scope({"$HOME/**"}, {"$DOCUMENT/**"}), "home/docs/x", false},
        {folder_scope({"$HOME/**"}, {"$DOCUMENT/**"}), "home/a.pdf", true},
        // An unknown variable, or one that runs into more text, admits nothing.
        {folder_scope({"$APPDATA/**"}), "home/a.pdf", false},
        {folder_scope({"$HOME*"}), "homeland", false},
        // A denied value that cannot be resolved denies everything.
        {folder_scope({"$HOME/**"}, {"$APPDATA/**"}), "home/a.pdf", false},
    };
    for (const auto& c : cases) {
        // A fresh scope for each case, so one case's values never affect another.
        EXPECT_EQ(scope(c.values).admit(at(c.path)).ok(), c.admitted) << c.values.allowed.front() << " " << c.path;
    }
}

TEST_F(PathScopeTest, AFolderWithWildcardCharactersInItsNameIsTakenLiterally) {
    // hz sits beside it as a name that * would match if the folder name were read as a pattern.
    fs::create_directories(root_ / "h*" / "x");
    fs::create_directories(root_ / "hz" / "x");
    folders_["HOME"] = root_ / "h*";
    const auto home = scope(folder_scope({"$HOME/**"}));
    EXPECT_TRUE(home.admit(at("h*/x")));
    EXPECT_FALSE(home.admit(at("hz/x")));
}

TEST_F(PathScopeTest, NothingReachesAReservedPlaceAndNoMoveCarriesOne) {
    // home/data is a link to home/.local/share, the folder reserved is named through it.
    fs::create_directories(root_ / "home/.local/share/app/ota");
    // ota2 shares the reserved folder's name as a prefix and must stay an ordinary entry.
    fs::create_directories(root_ / "home/.local/share/app/ota2");
    std::ofstream(root_ / "home/.local/share/app/ota/active.json") << "{}";
    // A relative link, so the reserved path given below through data only meets the real folder
    // once data is resolved.
    fs::create_directory_symlink(".local/share", root_ / "home/data");
    fs::create_directory_symlink(".local/share/app/ota", root_ / "home/link-to-ota");
    fs::create_directory_symlink(".local/share/app", root_ / "home/link-to-app");
    // The program's own file is reserved too, a file among others in its folder.
    fs::create_directories(root_ / "home/bin");
    std::ofstream(root_ / "home/bin/program") << "ELF";
    // The variable lookup ignores the name and always returns home; the third argument lists the
    // reserved places.
    const PathScope home(folder_scope({"$HOME", "$HOME/**"}), [this](std::string_view) { return root_ / "home"; },
                         {root_ / "home/data/app/ota", root_ / "home/bin/program"});

    struct Case {
        const char* path;
        bool reached;  // admitted for reading, listing, creating or testing
        bool moved;    // admitted as a rename's source or destination
    };
    // Routes through .local, data, link-to-ota, link-to-app or ota2/.. all end in the reserved
    // folder and are refused for both uses.
    const Case cases[] = {
        {"home/.local/share/app/ota", false, false},
        {"home/.local/share/app/ota/active.json", false, false},
        {"home/.local/share/app/ota/new.json", false, false},
        {"home/data/app/ota/active.json", false, false},
        {"home/link-to-ota", false, false},
        {"home/link-to-ota/active.json", false, false},
        {"home/link-to-app/ota/x", false, false},
        {"home/.local/share/app/ota2/../ota/x", false, false},
        // The folders that hold it may be read, but not moved, nor replaced.
        {"home/.local/share/app", true, false},
        {"home/.local/share", true, false},
        {"home/data/app", true, false},
        {"home/link-to-app", true, false},
        {"home", true, false},
        // The program file is neither read nor replaced, its folder not moved.
        {"home/bin/program", false, false},
        {"home/bin", true, false},
        // Its neighbours are ordinary entries.
        {"home/bin/program2", true, true},
        {"home/.local/share/app/ota2", true, true},
        {"home/.local/share/app/ota2/x", true, true},
        {"home/.local/share/app/other.json", true, true},
        {"home/a.pdf", true, true},
    };
    for (const auto& c : cases) {
        // Each path is tried once for reaching and once for moving, and a refusal gives the same
        // text for either use.
        for (const auto& [use, expected] : {std::pair{PathUse::Reach, c.reached}, std::pair{PathUse::Move, c.moved}}) {
            const auto result = home.admit(at(c.path), use);
            EXPECT_EQ(result.ok(), expected) << c.path << (use == PathUse::Move ? " moved" : " reached");
            if (!result) {
                EXPECT_EQ(result.error().message, "forbidden path: " + at(c.path));
            }
        }
    }

    // Places as the system names an open descriptor's, links resolved.
    const auto place = [&](const char* relative) { return root_ / relative; };
    // The reserved folder and anything inside it are refused; its parent may be reached but not
    // moved, while ota2 may be moved.
    EXPECT_FALSE(home.admits_place(place("home/.local/share/app/ota")));
    EXPECT_FALSE(home.admits_place(place("home/.local/share/app/ota/x")));
    EXPECT_TRUE(home.admits_place(place("home/.local/share/app")));
    EXPECT_FALSE(home.admits_place(place("home/.local/share/app"), PathUse::Move));
    EXPECT_TRUE(home.admits_place(place("home/.local/share/app/ota2"), PathUse::Move));
    EXPECT_FALSE(home.admits_place(place("etc/passwd")));
    // A name that is not a path, as some descriptors report, is refused.
    EXPECT_FALSE(home.admits_place("anon_inode:[eventfd]"));
}

TEST(PathScope, TheUsersHomeFolderResolvesThroughTheSystem) {
    // Resolves through the real system, so the result depends on the machine that runs the test.
    const auto home = user_folder_variable("HOME");
    ASSERT_TRUE(home);
    // Built without a lookup, the scope takes its folders from the system, the same ones
    // user_folder_variable gives.
    const PathScope scope(folder_scope({"$HOME", "$HOME/**"}));
    EXPECT_TRUE(scope.admit(home->string()));
    EXPECT_TRUE(scope.admit((*home / "Invoices/inbox/a.pdf").string()));
    // Skipped when home resolves to the root, where / would lie inside the scope.
    if (fs::weakly_canonical(*home) != "/") {
        EXPECT_FALSE(scope.admit("/"));
    }
    // APPDATA yields nothing here.
    EXPECT_FALSE(user_folder_variable("APPDATA"));
}

}  // namespace
}  // namespace bw
