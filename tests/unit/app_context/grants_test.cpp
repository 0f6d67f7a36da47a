#include "app_context/grants.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

ipc::Caller page_in(std::string window, std::string webview = "main") {
    return ipc::Caller{std::move(window), std::move(webview), "app://localhost", true};
}

ipc::Caller remote_page() { return ipc::Caller{"main", "main", "https://elsewhere.example", false}; }

class ProgramGrants : public ::testing::Test {
protected:
    static void SetUpTestSuite() { grants_ = new Grants(build_grants()); }
    static void TearDownTestSuite() {
        delete grants_;
        grants_ = nullptr;
    }
    static const Grants& grants() { return *grants_; }

private:
    static inline Grants* grants_ = nullptr;
};

TEST_F(ProgramGrants, TablesKeepTheirInvariants) {
    std::size_t entries = 0;
    for (const auto& [name, row] : grants().allowed_commands) {
        ASSERT_FALSE(row.empty()) << name;
        for (const auto& entry : row) {
            ++entries;
            EXPECT_FALSE(entry.remote_origin) << name;
            ASSERT_EQ(entry.windows.size(), 1u) << name;
            EXPECT_TRUE(entry.webviews.empty()) << name;
            if (entry.scope_key) {
                EXPECT_TRUE(grants().command_scopes.contains(*entry.scope_key)) << name;
            }
        }
    }
    EXPECT_EQ(grants().allowed_commands.size(), 137u);
    EXPECT_EQ(entries, 281u);
    EXPECT_TRUE(grants().denied_commands.empty());
    EXPECT_FALSE(grants().application_grants);
}

TEST_F(ProgramGrants, EveryCommandThePageCallsPassesFromMain) {
    const char* commands[] = {
        "http.fetch",   "http.fetch_send", "http.fetch_read_body", "http.fetch_cancel",
        "http.fetch_cancel_body", "fs.read_dir", "fs.stat", "fs.read_file",
        "fs.mkdir",     "fs.rename",       "shell.open",           "updater.check",
        "updater.download_and_install", "process.restart",
        // Granted without a caller in the page, or borne by no operation: still admitted here.
        "process.exit", "fs.scope_app_index", "fs.scope_app_recursive", "os.arch",
    };
    for (const char* command : commands) {
        const auto admitted = grants().resolve(command, page_in("main"));
        ASSERT_TRUE(admitted) << command;
        EXPECT_FALSE(admitted->empty()) << command;
    }
}

TEST_F(ProgramGrants, CommandsWithoutARowAreRefused) {
    const char* commands[] = {
        "os.hostname", "shell.execute", "shell.spawn", "shell.kill", "shell.stdin_write",
        "fs.chmod",    "http.fetch2",   "fs",          "",           "ota_read",
    };
    for (const char* command : commands) EXPECT_FALSE(grants().resolve(command, page_in("main"))) << command;
}

TEST_F(ProgramGrants, OnlyTheMainWindowAtThePageOriginIsAdmitted) {
    const ipc::Caller strangers[] = {
        page_in("main2", "main2"), page_in("Main", "Main"), page_in("", ""), page_in("*", "*"), remote_page(),
    };
    for (const auto& [name, row] : grants().allowed_commands) {
        for (const auto& caller : strangers) {
            EXPECT_FALSE(grants().resolve(name, caller)) << name << " from " << caller.window_label << " at "
                                                         << caller.origin;
        }
    }
}

TEST_F(ProgramGrants, TheUrlScopeReachesCreateRequestThroughItsSecondEntry) {
    const auto admitted = grants().resolve("http.fetch", page_in("main"));
    ASSERT_TRUE(admitted);
    ASSERT_EQ(admitted->size(), 2u);
    EXPECT_FALSE((*admitted)[0]->scope_key);
    EXPECT_EQ((*admitted)[1]->scope_key, 1u);

    const ScopeValues scope = grants().scopes_for("http", *admitted);
    const std::vector<Json> urls = {
        {{"url", "http://*:*"}}, {{"url", "https://*:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    EXPECT_EQ(scope.allowed, urls);
    EXPECT_TRUE(scope.denied.empty());

    const std::vector<const ipc::GrantEntry*> first_only = {(*admitted)[0]};
    EXPECT_TRUE(grants().scopes_for("http", first_only).allowed.empty());
}

TEST_F(ProgramGrants, TheFolderScopeAppliesToEveryFileCommand) {
    const auto admitted = grants().resolve("fs.stat", page_in("main"));
    ASSERT_TRUE(admitted);
    const ScopeValues scope = grants().scopes_for("fs", *admitted);
    ASSERT_EQ(scope.allowed.size(), 20u);
    EXPECT_EQ(scope.allowed.front(), Json({{"path", "$HOME"}}));
    EXPECT_EQ(scope.allowed.back(), Json({{"path", "$TEMP/**"}}));
    EXPECT_TRUE(scope.denied.empty());
}

// Shapes the program's own tables never use: a denied row, web-view patterns and remote entries.
TEST(Grants, LookupFollowsDeniedRowsWebViewsAndOrigins) {
    const auto entry = [](std::optional<std::string> remote, std::vector<std::string> windows,
                          std::vector<std::string> webviews) {
        ipc::GrantEntry made;
        if (remote) made.remote_origin = GlobPattern::parse(*remote);
        for (const auto& w : windows) made.windows.push_back(GlobPattern::parse(w));
        for (const auto& w : webviews) made.webviews.push_back(GlobPattern::parse(w));
        return made;
    };
    Grants grants;
    grants.allowed_commands.emplace("x.both", std::vector{entry({}, {"main"}, {})});
    grants.denied_commands.emplace("x.both", std::vector{entry({}, {"other"}, {})});
    grants.allowed_commands.emplace("x.views", std::vector{entry({}, {"settings"}, {"panel-*"})});
    grants.allowed_commands.emplace(
        "x.remote", std::vector{entry({"https://*.example.com"}, {"main"}, {}), entry({}, {"main"}, {})});

    struct Case {
        const char* command;
        ipc::Caller caller;
        std::size_t admitted;  // 0: refused
    };
    const Case cases[] = {
        {"x.both", page_in("main"), 0},  // a denied row wins whoever it names
        {"x.views", page_in("main", "panel-1"), 1},
        {"x.views", page_in("settings", "other"), 1},
        {"x.views", page_in("main", "other"), 0},
        {"x.remote", page_in("main"), 1},
        {"x.remote", ipc::Caller{"main", "main", "https://a.example.com", false}, 1},
        {"x.remote", ipc::Caller{"main", "main", "https://a.example.org", false}, 0},
        // The page's own origin never takes a remote entry, whatever its origin text says.
        {"x.remote", ipc::Caller{"main", "main", "https://a.example.com", true}, 1},
    };
    for (const auto& c : cases) {
        const auto admitted = grants.resolve(c.command, c.caller);
        EXPECT_EQ(admitted ? admitted->size() : 0u, c.admitted) << c.command << " " << c.caller.window_label << " "
                                                                << c.caller.origin;
    }
    const auto remote = grants.resolve("x.remote", ipc::Caller{"main", "main", "https://a.example.com", false});
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->front(), &grants.allowed_commands.find("x.remote")->second[0]);
}

}  // namespace
}  // namespace bw
