#include "facilities/updater/updater_facility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../../support/loopback_server.h"
#include "../../support/proxy_environment.h"
#include "../recorded_call.h"
#include "app_context/app_context.h"
#include "facilities/updater/update_check.h"
#include "minisign_keys.h"
#include "shell/resource_table.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKey;
using testing::RecordedCall;
using testing::ServedConnection;
using testing::ServedRequest;

constexpr std::string_view manifest_path = "/invoices/latest.json";
constexpr std::uint32_t channel_callback = 7;
const std::string channel_arg = "__CHANNEL__:7";

// What the loopback server answers on one path.
struct Route {
    int status = 200;
    std::string body;
    bool announces_length = true;
};

// A redirect the loopback server answers on one path.
struct Redirect {
    int status = 302;
    std::string location;
};

class UpdaterFacility : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_facility({server.url(manifest_path)}, "1.15.0")); }

    Result<void> start_facility(const std::vector<std::string>& endpoints, std::string_view version) {
        AppContext context;
        context.package.version = *SemanticVersion::parse(version);
        context.config.facility_settings["updater"] = Json{
            {"endpoints", endpoints}, {"pubkey", key.public_key_setting()}, {"windows", {{"installMode", "passive"}}}};
        facility = make_updater_facility(program);
        return facility->initialise(context);
    }

    void serve(const ServedRequest& request, ServedConnection& connection) {
        Route route{404, "", true};
        std::optional<Redirect> redirect;
        {
            std::lock_guard lock(mutex);
            received.push_back(request);
            if (const auto found = routes.find(request.target); found != routes.end()) route = found->second;
            if (const auto found = redirects.find(request.target); found != redirects.end()) redirect = found->second;
        }
        if (redirect) return connection.respond(redirect->status, "moved", {{"Location", redirect->location}});
        if (route.announces_length) return connection.respond(route.status, route.body);
        connection.begin_stream(route.status);
        // In pieces, so that the program arrives in more than one chunk.
        const std::size_t half = route.body.size() / 2;
        connection.write(std::string_view(route.body).substr(0, half));
        connection.write(std::string_view(route.body).substr(half));
    }

    void route(std::string path, Route answer) {
        std::lock_guard lock(mutex);
        routes[std::move(path)] = std::move(answer);
    }

    void redirect(std::string path, Redirect answer) {
        std::lock_guard lock(mutex);
        redirects[std::move(path)] = std::move(answer);
    }

    // A manifest offering `version` whose package for this platform is served at /package.
    Json manifest_for(std::string_view version, const std::string& signature) {
        return {{"version", version},
                {"notes", "Faster imports"},
                {"pub_date", "2024-05-01T12:30:00Z"},
                {"platforms", {{running_platform(), {{"url", server.url("/package")}, {"signature", signature}}}}}};
    }

    // Serves a manifest for 1.16.0 and the package, signed as given.
    void offer(const std::string& served_package, const std::string& signature, bool announces_length = true) {
        route(std::string(manifest_path), {200, manifest_for("1.16.0", signature).dump()});
        route("/package", {200, served_package, announces_length});
    }

    RecordedCall& start(std::string_view operation, Json args) {
        RecordedCall& recorded = calls.emplace_back("updater." + std::string(operation), std::move(args));
        recorded.call.post_to_page = [this](std::uint32_t callback, Json payload) {
            EXPECT_EQ(callback, channel_callback);
            std::lock_guard lock(mutex);
            posted.push_back(std::move(payload));
        };
        EXPECT_TRUE(facility->handle(operation, recorded.call)) << operation;
        return recorded;
    }

    // The answer of a call that must succeed.
    Json run(std::string_view operation, Json args) {
        RecordedCall& recorded = start(operation, std::move(args));
        if (const std::string* error = recorded.error()) ADD_FAILURE() << operation << ": " << *error;
        const Json* answer = recorded.json();
        return answer != nullptr ? *answer : Json("<not JSON>");
    }

    std::string refusal(std::string_view operation, Json args) {
        const std::string* error = start(operation, std::move(args)).error();
        return error != nullptr ? *error : "<not refused>";
    }

    std::uint64_t found_update_rid() {
        const Json record = run("check", Json::object());
        EXPECT_TRUE(record.is_object()) << record;
        return record.is_object() ? record["rid"].get<std::uint64_t>() : 0;
    }

    Json install_args(std::uint64_t rid) const { return {{"rid", rid}, {"onEvent", channel_arg}}; }

    // The messages on the channel, in the order of their indexes, and whether it was ended.
    std::vector<Json> events(bool* ended = nullptr) {
        std::lock_guard lock(mutex);
        std::vector<Json> messages;
        for (const Json& payload : posted) {
            if (payload.contains("end")) {
                EXPECT_EQ(payload["index"], messages.size());
                if (ended != nullptr) *ended = true;
            } else {
                EXPECT_EQ(payload["index"], messages.size());
                messages.push_back(payload["message"]);
            }
        }
        return messages;
    }

    std::string program_content() const {
        std::ifstream stream(program, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    std::vector<ServedRequest> requests_to(std::string_view path) {
        std::lock_guard lock(mutex);
        std::vector<ServedRequest> matching;
        for (const ServedRequest& request : received) {
            if (request.target == path) matching.push_back(request);
        }
        return matching;
    }

    const std::string package = std::string("\x7f" "ELF new program ") + std::string(100000, 'p');
    MinisignKey key;
    test::TempFolder folder;
    fs::path program = folder.write("brindlewharf-invoice-import", "old program");
    std::mutex mutex;
    std::map<std::string, Route> routes;
    std::map<std::string, Redirect> redirects;
    std::vector<ServedRequest> received;
    std::vector<Json> posted;
    std::unique_ptr<Facility> facility;
    std::list<RecordedCall> calls;
    testing::LoopbackServer server{[this](const ServedRequest& request, ServedConnection& connection) {
        serve(request, connection);
    }};
};

TEST_F(UpdaterFacility, AsksForTheManifestAsJsonNamingTheUpdater) {
    route(std::string(manifest_path), {204, ""});
    EXPECT_EQ(run("check", Json::object()), nullptr);
    const auto requests = requests_to(manifest_path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), "brindlewharf-updater/1.15.0");
}

TEST_F(UpdaterFacility, OffersOnlyANewerVersion) {
    struct Case {
        std::string current;
        std::string offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.15.0", "1.15.1", true},           {"1.15.0", "1.16.0", true},
        {"1.15.0", "2.0.0", true},            {"1.15.0", "1.15.0", false},
        {"1.15.0", "1.14.9", false},          {"1.15.0", "0.99.0", false},
        {"1.15.0", "1.15.0+build.7", false},  {"1.15.0", "1.15.0-rc.1", false},
        {"1.15.0", "1.15.1-rc.1", true},      {"1.15.0", "1.100.0", true},
        {"1.15.0-rc.2", "1.15.0", true},      {"1.15.0-rc.2", "1.15.0-rc.10", true},
        {"1.15.0-rc.2", "1.15.0-rc.1", false}, {"1.15.0-rc.2", "1.15.0-rc.2.1", true},
        {"1.15.0-rc.2", "1.15.0-beta", false}, {"1.15.0-2", "1.15.0-alpha", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start_facility({server.url(manifest_path)}, c.current));
        route(std::string(manifest_path), {200, manifest_for(c.offered, "c2ln").dump()});
        const Json answer = run("check", Json::object());
        EXPECT_EQ(answer.is_object(), c.newer) << c.current << " then " << c.offered << ": " << answer;
    }
}

TEST_F(UpdaterFacility, AnswersTheUpdateRecordFromThePlatformEntry) {
    const Json manifest = manifest_for("1.16.0", "c2ln");
    route(std::string(manifest_path), {200, manifest.dump()});
    Json record = run("check", Json::object());
    ASSERT_TRUE(record.is_object()) << record;
    ASSERT_TRUE(record["rid"].is_number_unsigned());
    EXPECT_NE(resource_table().get(record["rid"].get<std::uint64_t>()), nullptr);
    record.erase("rid");
    EXPECT_EQ(record, (Json{{"currentVersion", "1.15.0"},
                            {"version", "1.16.0"},
                            {"date", "2024-05-01T12:30:00Z"},
                            {"body", "Faster imports"},
                            {"rawJson", manifest}}));
}

TEST_F(UpdaterFacility, InstallsFromTheTopLevelForm) {
    const Json manifest{{"version", "1.16.0"}, {"url", server.url("/package")}, {"signature", key.signature_of(package)}};
    route(std::string(manifest_path), {200, manifest.dump()});
    route("/package", {200, package});
    Json record = run("check", Json::object());
    ASSERT_TRUE(record.is_object()) << record;
    // Without notes and date the record has neither.
    EXPECT_FALSE(record.contains("date"));
    EXPECT_FALSE(record.contains("body"));
    EXPECT_EQ(record["rawJson"], manifest);

    EXPECT_EQ(run("download_and_install", install_args(record["rid"])), nullptr);
    EXPECT_EQ(program_content(), package);
}

TEST_F(UpdaterFacility, FailsTheCheckOnABadAnswer) {
    Json no_signature = manifest_for("1.16.0", "c2ln");
    no_signature["platforms"][running_platform()].erase("signature");
    const std::pair<Route, std::string> cases[] = {
        {{500, "oops"}, "HTTP 500 Internal Server Error"},
        {{404, ""}, "HTTP 404 Not Found"},
        {{599, ""}, "HTTP 599"},
        {{200, "<html>"}, "the updater response is not valid JSON"},
        {{200, Json{{"version", "1.16.0"}, {"pub_date", "soon"}}.dump()}, "invalid value for `pub_date`: soon"},
        {{200, Json{{"version", "1.16.0"}}.dump()}, "the `url` field was not set on the updater response"},
        {{200, no_signature.dump()}, "the `signature` field was not set on the updater response"},
    };
    for (const auto& [answer, text] : cases) {
        route(std::string(manifest_path), answer);
        EXPECT_EQ(refusal("check", Json::object()), text) << answer.status << " " << answer.body;
    }
}

// libcurl repeats a proxy value it cannot read whole, password and all; the failure text that
// reaches the page leaves user name and password out.
TEST_F(UpdaterFacility, FailureTextsHoldNoProxyCredentials) {
    testing::ProxyEnvironment environment;
    for (const char* proxy : {"http://clerk:s3cret@127.0.0.1:99999", "http://clerk:s3@cret@127.0.0.1:99999",
                              "http://clerk:s3 cret@127.0.0.1:99999", "clerk:s3cret@127.0.0.1:99999",
                              "http://clerk:s3cret@[::1"}) {
        SCOPED_TRACE(proxy);
        environment.set("http_proxy", proxy);
        const std::string refused = refusal("check", Json::object());
        EXPECT_NE(refused, "<not refused>");
        EXPECT_EQ(refused.find("clerk"), std::string::npos) << refused;
        EXPECT_EQ(refused.find("s3"), std::string::npos) << refused;
    }
    EXPECT_TRUE(received.empty());
}

// Through an http proxy the request line carries the whole address as serialised, an empty query
// and all; the proxy is chosen for each hop of a redirect, so that a hop on the bypass list is asked
// directly with the path alone.
TEST_F(UpdaterFacility, SendsTheWholeAddressToAnHttpProxyOnEveryHop) {
    testing::ProxyEnvironment environment;
    environment.set("http_proxy", server.url(""));
    environment.set("no_proxy", "127.0.0.1");
    const std::string proxied = "http://updates.invalid/invoices/latest.json?";
    const std::string mirror = "http://mirror.invalid/latest.json?";
    struct Case {
        std::string endpoint;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {proxied, {proxied}},
        // Through the proxy, then directly.
        {"http://updates.invalid/moved?", {"http://updates.invalid/moved?", "/direct?"}},
        // Directly, then through the proxy.
        {server.url("/away?"), {"/away?", mirror}},
    };
    route(proxied, {204, ""});
    redirect("http://updates.invalid/moved?", {301, server.url("/direct?")});
    route("/direct?", {204, ""});
    redirect("/away?", {302, mirror});
    route(mirror, {204, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        ASSERT_TRUE(start_facility({c.endpoint}, "1.15.0"));
        {
            std::lock_guard lock(mutex);
            received.clear();
        }
        EXPECT_EQ(run("check", Json::object()), nullptr);
        std::vector<std::string> targets;
        {
            std::lock_guard lock(mutex);
            for (const ServedRequest& request : received) targets.push_back(request.target);
        }
        EXPECT_EQ(targets, c.targets);
    }
}

// The updater follows up to ten redirects; a redirect without a target is the final answer.
TEST_F(UpdaterFacility, FollowsRedirectsUpToTheLimit) {
    for (int hop = 0; hop < 10; ++hop) {
        redirect(fmt::format("/hop/{}", hop), {307, fmt::format("/hop/{}", hop + 1)});
    }
    route("/hop/10", {200, manifest_for("1.16.0", "c2ln").dump()});
    redirect("/loop", {302, "/loop"});
    redirect("/nowhere", {302, " "});
    redirect("/unreadable", {302, "http://[::1"});
    redirect("/other-scheme", {302, "ftp://127.0.0.1/latest.json"});
    ASSERT_TRUE(start_facility({server.url("/hop/0")}, "1.15.0"));
    EXPECT_TRUE(run("check", Json::object()).is_object());

    const std::pair<std::string, std::string> cases[] = {
        {"/loop", "Maximum (10) redirects followed"},
        {"/nowhere", "HTTP 302 Found"},
        {"/unreadable", "The redirect target URL could not be parsed: Bad IPv6 address"},
        {"/other-scheme", "Protocol \"ftp\" not supported or disabled in libcurl"},
    };
    for (const auto& [path, text] : cases) {
        ASSERT_TRUE(start_facility({server.url(path)}, "1.15.0"));
        EXPECT_EQ(refusal("check", Json::object()), text) << path;
    }
}

TEST_F(UpdaterFacility, AsksTheNextEndpointWhenOneFails) {
    route("/broken", {500, ""});
    route("/also-broken", {503, ""});
    route(std::string(manifest_path), {204, ""});
    ASSERT_TRUE(start_facility({server.url("/broken"), server.url(manifest_path)}, "1.15.0"));
    EXPECT_EQ(run("check", Json::object()), nullptr);

    ASSERT_TRUE(start_facility({server.url("/broken"), server.url("/also-broken")}, "1.15.0"));
    EXPECT_EQ(refusal("check", Json::object()), "HTTP 503 Service Unavailable");
}

TEST_F(UpdaterFacility, DownloadsWithProgressThenInstalls) {
    offer(package, key.signature_of(package));
    const std::uint64_t rid = found_update_rid();
    EXPECT_EQ(run("download_and_install", install_args(rid)), nullptr);

    const auto downloads = requests_to("/package");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(downloads[0].header("User-Agent"), "brindlewharf-updater/1.15.0");

    bool ended = false;
    const auto messages = events(&ended);
    EXPECT_TRUE(ended);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
    std::size_t arrived = 0;
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress") << messages[i];
        EXPECT_GT(messages[i]["data"]["chunkLength"], 0u);
        arrived += messages[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(arrived, package.size());

    EXPECT_EQ(program_content(), package);
    struct stat status{};
    ASSERT_EQ(::stat(program.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0111, 0111u);
}

TEST_F(UpdaterFacility, StartsWithoutALengthWhenTheServerGivesNone) {
    offer(package, key.signature_of(package), false);
    EXPECT_EQ(run("download_and_install", install_args(found_update_rid())), nullptr);
    const auto messages = events();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
    EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
    EXPECT_EQ(program_content(), package);
}

TEST_F(UpdaterFacility, InstallsNothingWhoseSignatureDoesNotVerify) {
    struct Case {
        std::string served;
        std::string signature;
        std::string text;
    };
    const std::string not_verified = "the package's signature does not verify against the updater's public key";
    const std::string other_key = "the package was signed with another key than the updater's public key";
    const Case cases[] = {
        {package + "!", key.signature_of(package), not_verified},
        {package, key.signature_of(package, testing::SignatureOptions::other_key_id()), other_key},
        {package, key.impostor().signature_of(package), not_verified},
        {package, MinisignKey().signature_of(package), other_key},
    };
    for (const Case& c : cases) {
        offer(c.served, c.signature);
        const std::uint64_t rid = found_update_rid();
        EXPECT_EQ(refusal("download_and_install", install_args(rid)), c.text);
        EXPECT_EQ(refusal("install", {{"rid", rid}}), "the update has not been downloaded");
    }
    EXPECT_EQ(program_content(), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterFacility, FailsADownloadOutside2xxWithoutStarting) {
    offer(package, key.signature_of(package));
    const std::uint64_t rid = found_update_rid();
    route("/package", {404, "gone"});
    EXPECT_EQ(refusal("download_and_install", install_args(rid)), "HTTP 404 Not Found");
    bool ended = false;
    EXPECT_TRUE(events(&ended).empty());
    EXPECT_TRUE(ended);
    EXPECT_EQ(program_content(), "old program");
}

// The manifest's address is read before anything is asked.
TEST_F(UpdaterFacility, FailsADownloadFromAnUnreadableAddress) {
    Json manifest{{"version", "1.16.0"}, {"url", "http://[::1/package"}, {"signature", key.signature_of(package)}};
    route(std::string(manifest_path), {200, manifest.dump()});
    const std::uint64_t rid = found_update_rid();
    EXPECT_EQ(refusal("download_and_install", install_args(rid)), "URL using bad/illegal format or missing URL");
    EXPECT_TRUE(requests_to("/package").empty());
    EXPECT_EQ(program_content(), "old program");
}

TEST_F(UpdaterFacility, DownloadsAndInstallsInTwoSteps) {
    offer(package, key.signature_of(package));
    const std::uint64_t rid = found_update_rid();
    EXPECT_EQ(refusal("install", {{"rid", rid}}), "the update has not been downloaded");
    EXPECT_EQ(run("download", install_args(rid)), nullptr);
    EXPECT_EQ(program_content(), "old program");
    EXPECT_EQ(run("install", {{"rid", rid}}), nullptr);
    EXPECT_EQ(program_content(), package);
}

TEST_F(UpdaterFacility, RefusesBadArguments) {
    offer(package, key.signature_of(package));
    const std::uint64_t rid = found_update_rid();
    const std::string command = "updater.download_and_install";
    const auto text = [&](std::string_view arg, std::string_view reason) {
        return "invalid args `" + std::string(arg) + "` for command `" + command + "`: " + std::string(reason);
    };
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), text("rid", "command updater.download_and_install missing required key rid")},
        {{{"onEvent", channel_arg}}, text("rid", "command updater.download_and_install missing required key rid")},
        {{{"rid", "1"}, {"onEvent", channel_arg}}, text("rid", "invalid type: string \"1\", expected u64")},
        {{{"rid", -1}, {"onEvent", channel_arg}}, text("rid", "invalid type: integer `-1`, expected u64")},
        {{{"rid", rid}}, text("onEvent", "command updater.download_and_install missing required key onEvent")},
        {{{"rid", rid}, {"onEvent", "progress"}}, text("onEvent", "invalid channel: progress")},
        {{{"rid", rid}, {"onEvent", 7}}, text("onEvent", "invalid type: integer `7`, expected a string")},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(refusal("download_and_install", args), expected) << args;
    EXPECT_TRUE(requests_to("/package").empty());
}

TEST_F(UpdaterFacility, KnowsOnlyTheUpdatesItFoundWhileTheyAreOpen) {
    offer(package, key.signature_of(package));
    const std::uint64_t closed = found_update_rid();
    ASSERT_TRUE(resource_table().close(closed));
    const std::uint64_t foreign = resource_table().add(std::make_shared<int>(5));
    for (const std::uint64_t rid : {closed, foreign, std::uint64_t{987654321}}) {
        const std::string text = "no update has the resource id " + std::to_string(rid);
        EXPECT_EQ(refusal("download_and_install", install_args(rid)), text);
        EXPECT_EQ(refusal("download", install_args(rid)), text);
        EXPECT_EQ(refusal("install", {{"rid", rid}}), text);
    }
    resource_table().close(foreign);
    EXPECT_TRUE(requests_to("/package").empty());
    // The page's channel is released all the same.
    bool ended = false;
    EXPECT_TRUE(events(&ended).empty());
    EXPECT_TRUE(ended);
}

TEST_F(UpdaterFacility, KnowsOnlyItsFourOperations) {
    RecordedCall recorded("updater.restart", Json::object());
    EXPECT_FALSE(facility->handle("restart", recorded.call));
    EXPECT_FALSE(recorded.answered_now());
}

}  // namespace
}  // namespace bw
