#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <string>

#include "../facilities/http/tls_loopback_server.h"
#include "../support/captured_reply.h"
#include "../support/file_size_limit.h"
#include "../support/loopback_server.h"
#include "../support/never_accepting_port.h"
#include "../support/proxy_environment.h"
#include "../support/thread_count.h"
#include "app_context/app_context.h"
#include "lib/network_call_bound.h"
#include "lib/task_runtime.h"
#include "ota_updater/ota_http_client.h"
#include "ota_updater/ota_texts.h"
#include "lib/tls_settings.h"
#include "ota_test_support.h"
#include "ota_updater/ota_commands.h"

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using bw::testing::LoopbackServer;
using bw::testing::ProxyEnvironment;
using bw::testing::ServedConnection;
using bw::testing::ServedRequest;
using test_support::call_command;
using test_support::describe;
using test_support::file_bytes;
using test_support::rejected;
using test_support::resolved;
using test_support::write_file_bytes;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Answers by path: "/text" and the like with fixed answers, "/status/<code>" with that status,
// "/chain/<n>" redirecting n more times before "/text", "/echo" with the request it saw.
class OtaNetworkCommands : public ::testing::Test {
protected:
    OtaNetworkCommands() {
        install_tls_settings();
        fs::create_directories(A);
    }

    ProxyEnvironment environment;
    test_support::TempFolder temp;
    fs::path A = temp.path() / "com.brindlewharf.invoices" / "ota";
    ApplicationCacheLookup lookup = test_support::lookup_of(temp.path() / "com.brindlewharf.invoices");
    AppContext app{};
    std::atomic<int> requests{0};
    std::mutex seen_mutex;
    std::vector<ServedRequest> seen;

    LoopbackServer server{[this](const ServedRequest& request, ServedConnection& connection) {
        ++requests;
        {
            std::lock_guard lock(seen_mutex);
            seen.push_back(request);
        }
        answer(request, connection);
    }};

    virtual void answer(const ServedRequest& request, ServedConnection& connection) {
        const std::string& path = request.target;
        if (path == "/text") return connection.respond(200, "hello", {{"Content-Type", "text/plain"}});
        if (path.starts_with("/status/")) return connection.respond(std::stoi(path.substr(8)), "body of a failure");
        if (path.starts_with("/chain/")) {
            const int left = std::stoi(path.substr(7));
            const std::string next = left == 0 ? "/text" : "/chain/" + std::to_string(left - 1);
            return connection.respond(302, "", {{"Location", next}});
        }
        connection.respond(404, "");
    }

    std::string in_a(std::string_view name) const { return A.native() + "/" + std::string(name); }

    // The names in the OTA folder, to see that no temporary file stays behind.
    std::vector<std::string> names_in_a() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(A)) names.push_back(entry.path().filename().native());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string fetch(const std::string& url) {
        return describe(call_command(ota_fetch_text, "ota_fetch_text", Json{{"url", url}}, app));
    }
    std::string download(const std::string& url, const std::string& dest) {
        return describe(call_command(ota_download, "ota_download", Json{{"url", url}, {"destPath", dest}}, lookup));
    }

    std::vector<ServedRequest> requests_seen() {
        std::lock_guard lock(seen_mutex);
        return seen;
    }
};

// A server whose every answer the test gives, reached through `server`'s address.
class OtaNetworkAnswers : public OtaNetworkCommands {
protected:
    using Handler = std::function<void(const ServedRequest&, ServedConnection&)>;

    // Answers with `next` until the returned value goes; it then waits for answers still in
    // progress, so declared after what the handler captures, it keeps those alive long enough.
    class Answering {
    public:
        explicit Answering(LoopbackServer& server) : server_(server) {}
        Answering(const Answering&) = delete;
        Answering& operator=(const Answering&) = delete;
        ~Answering() { server_.wait_until_idle(); }

    private:
        LoopbackServer& server_;
    };
    [[nodiscard]] Answering answer_with(Handler next) {
        server.wait_until_idle();
        handler_ = std::move(next);
        return Answering(server);
    }

    ~OtaNetworkAnswers() override { server.wait_until_idle(); }

private:
    Handler handler_;
    void answer(const ServedRequest& request, ServedConnection& connection) override { handler_(request, connection); }
};

TEST_F(OtaNetworkCommands, FetchTextAnswersTheBodyOfOneGet) {
    EXPECT_EQ(fetch(server.url("/text")), resolved("hello"));
    const auto sent = requests_seen();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/text");
    EXPECT_EQ(sent[0].header("Accept"), "*/*");
    EXPECT_EQ(sent[0].header("User-Agent"), std::nullopt);
    EXPECT_EQ(sent[0].header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(sent[0].header("Cookie"), std::nullopt);
}

TEST_F(OtaNetworkAnswers, EverySuccessStatusPasses) {
    const auto answering = answer_with([](const ServedRequest& request, ServedConnection& connection) {
        const int status = std::stoi(request.target.substr(1));
        connection.respond(status, status == 204 ? "" : "body " + std::to_string(status));
    });
    for (const int status : {200, 201, 202, 203, 206, 226, 299}) {
        SCOPED_TRACE(status);
        const std::string url = server.url("/" + std::to_string(status));
        EXPECT_EQ(fetch(url), resolved("body " + std::to_string(status)));
        EXPECT_EQ(download(url, in_a("file")), resolved(nullptr));
        EXPECT_EQ(file_bytes(A / "file"), "body " + std::to_string(status));
    }
    write_file_bytes(A / "file", "old");
    EXPECT_EQ(fetch(server.url("/204")), resolved(""));
    EXPECT_EQ(download(server.url("/204"), in_a("file")), resolved(nullptr));
    EXPECT_EQ(file_bytes(A / "file"), "");
}

TEST_F(OtaNetworkAnswers, OtherStatusesFailWithTheStandardReasonAndLeaveTheFile) {
    const auto answering = answer_with([](const ServedRequest& request, ServedConnection& connection) {
        const int status = std::stoi(request.target.substr(1, 3));
        Headers headers;
        if (request.target.ends_with("/located")) headers.emplace_back("Location", "/elsewhere");
        connection.respond(status, "not to be stored", headers);
    });
    const struct {
        const char* path;
        const char* failure;
    } cases[] = {
        {"/404", "HTTP 404 Not Found"},
        {"/300", "HTTP 300 Multiple Choices"},
        {"/300/located", "HTTP 300 Multiple Choices"},
        {"/302", "HTTP 302 Found"},
        {"/304", "HTTP 304 Not Modified"},
        {"/305/located", "HTTP 305 Use Proxy"},
        {"/306/located", "HTTP 306 <unknown status code>"},
        {"/400", "HTTP 400 Bad Request"},
        {"/418", "HTTP 418 I'm a teapot"},
        {"/419", "HTTP 419 <unknown status code>"},
        {"/451", "HTTP 451 Unavailable For Legal Reasons"},
        {"/500", "HTTP 500 Internal Server Error"},
        {"/509", "HTTP 509 <unknown status code>"},
        {"/511", "HTTP 511 Network Authentication Required"},
        {"/599", "HTTP 599 <unknown status code>"},
    };
    write_file_bytes(A / "kept", "old content");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(fetch(server.url(test.path)), rejected(test.failure));
        EXPECT_EQ(download(server.url(test.path), in_a("kept")), rejected(test.failure));
        EXPECT_EQ(file_bytes(A / "kept"), "old content");
        EXPECT_EQ(names_in_a(), std::vector<std::string>{"kept"});
    }
    // A redirect with a status outside the redirect codes is never followed.
    for (const auto& request : requests_seen()) EXPECT_NE(request.target, "/elsewhere");
}

TEST_F(OtaNetworkAnswers, FollowsEachRedirectCodeWithAGet) {
    const auto answering = answer_with([](const ServedRequest& request, ServedConnection& connection) {
        if (request.target == "/final") return connection.respond(200, request.method + " final");
        connection.respond(std::stoi(request.target.substr(1)), "", {{"Location", "final"}});
    });
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string url = server.url("/" + std::to_string(status));
        EXPECT_EQ(fetch(url), resolved("GET final"));
        EXPECT_EQ(download(url, in_a("file")), resolved(nullptr));
        EXPECT_EQ(file_bytes(A / "file"), "GET final");
    }
}

// Addresses are read as web browsers read them, and libcurl sends the normal form unchanged.
TEST_F(OtaNetworkAnswers, SendsTheRequestTargetOfTheParsedAddress) {
    const auto answering =
        answer_with([](const ServedRequest&, ServedConnection& connection) { connection.respond(200, "ok"); });
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    const struct {
        std::string url;
        std::string target;
    } cases[] = {
        {"http://" + authority + "/app 1.16.0.js", "/app%201.16.0.js"},
        {" http://" + authority + "/ota.json?q=x y\n", "/ota.json?q=x%20y"},
        {"http://" + authority + "\\invoices\\ota.json", "/invoices/ota.json"},
        {"http:" + authority + "/x", "/x"},
        {"http://" + authority + "/a\tb/\nc", "/ab/c"},
        {"http://" + authority + "/a/%2e%2E/b/./c/../d", "/b/d"},
        {"http://" + authority + "/caf\u00e9?\u00e9", "/caf%C3%A9?%C3%A9"},
        {"http://" + authority + "/{|}^`", "/%7B|%7D%5E%60"},
        {"http://" + authority + std::string("/a\0b", 4), "/a%00b"},
        {"http://" + authority + "/x#fragment", "/x"},
        {"HTTP://0x7f.1:" + std::to_string(server.port()) + "/ipv4", "/ipv4"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        const std::size_t before = requests_seen().size();
        EXPECT_EQ(fetch(test.url), resolved("ok"));
        const auto sent = requests_seen();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().target, test.target);
        EXPECT_EQ(sent.back().header("Host"), authority);
    }
}

TEST_F(OtaNetworkAnswers, ResolvesEachLocationAsWebBrowsersDo) {
    const struct {
        const char* location;
        const char* reached;
    } cases[] = {
        {"http:/same-host", "/same-host"},
        {"\\back\\slashes", "/back/slashes"},
        {"../a b?c d", "/a%20b?c%20d"},
        {"#", "/dir/3"},  // a bare fragment keeps the path it is resolved against
    };
    const auto answering = answer_with([&](const ServedRequest& request, ServedConnection& connection) {
        if (request.target.starts_with("/dir/") && !request.header("Referer")) {
            return connection.respond(302, "", {{"Location", cases[std::stoi(request.target.substr(5))].location}});
        }
        connection.respond(200, "at " + request.target);
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].location);
        EXPECT_EQ(fetch(server.url("/dir/" + std::to_string(i))), resolved(std::string("at ") + cases[i].reached));
    }
}

TEST_F(OtaNetworkCommands, FollowsTenRedirectsButNotEleven) {
    EXPECT_EQ(fetch(server.url("/chain/9")), resolved("hello"));
    EXPECT_EQ(fetch(server.url("/chain/10")),
              rejected("error following redirect for url (" + server.url("/chain/0") + ")"));
    write_file_bytes(A / "file", "old");
    EXPECT_EQ(download(server.url("/chain/10"), in_a("file")),
              rejected("error following redirect for url (" + server.url("/chain/0") + ")"));
    EXPECT_EQ(file_bytes(A / "file"), "old");
}

TEST_F(OtaNetworkAnswers, RedirectsToAnotherHostCarryTheRefererButNotTheCredentials) {
    std::vector<ServedRequest> at_other;
    std::mutex other_mutex;
    LoopbackServer other([&](const ServedRequest& request, ServedConnection& connection) {
        {
            std::lock_guard lock(other_mutex);
            at_other.push_back(request);
        }
        connection.respond(200, "from the other host");
    });
    const auto answering = answer_with([&](const ServedRequest& request, ServedConnection& connection) {
        if (request.target == "/start") return connection.respond(302, "", {{"Location", "/same"}});
        connection.respond(301, "", {{"Location", other.url("/there")}});
    });
    const std::string url = "http://user:p%40ss@127.0.0.1:" + std::to_string(server.port()) + "/start#part";
    EXPECT_EQ(fetch(url), resolved("from the other host"));

    const auto here = requests_seen();
    ASSERT_EQ(here.size(), 2u);
    const std::string basic = "Basic dXNlcjpwQHNz";  // user:p@ss
    EXPECT_EQ(here[0].header("Authorization"), basic);
    EXPECT_EQ(here[0].header("Referer"), std::nullopt);
    EXPECT_EQ(here[1].target, "/same");
    EXPECT_EQ(here[1].header("Authorization"), basic);
    EXPECT_EQ(here[1].header("Referer"), server.url("/start"));
    ASSERT_EQ(at_other.size(), 1u);
    EXPECT_EQ(at_other[0].target, "/there");
    EXPECT_EQ(at_other[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(at_other[0].header("Referer"), server.url("/same"));
}

// A connection left open by the server is not taken up by the next call: were it reused, the
// second request would go to a handler that no longer reads.
TEST_F(OtaNetworkAnswers, EachCallOpensConnectionsOfItsOwn) {
    std::mutex mutex;
    std::condition_variable changed;
    int connections = 0;
    bool released = false;
    const auto answering = answer_with([&](const ServedRequest&, ServedConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        std::unique_lock lock(mutex);
        ++connections;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    test::CapturedReply first;
    test::CapturedReply second;
    for (const auto* reply : {&first, &second}) {
        ipc::CommandCall call;
        call.payload = Json{{"url", server.url("/")}};
        call.reply = reply->reply();
        ::testing::internal::CaptureStderr();
        ota_fetch_text(call, app);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(describe(first.wait()), resolved("ok"));
    }
    {
        std::unique_lock lock(mutex);
        // A bound so that a regression fails the test instead of hanging it.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return connections == 2; }));
        released = true;
        changed.notify_all();
    }
    EXPECT_EQ(describe(second.wait()), resolved("ok"));
}

TEST_F(OtaNetworkAnswers, ARedirectToAnotherSchemeIsABuilderError) {
    const auto answering = answer_with([](const ServedRequest&, ServedConnection& connection) {
        connection.respond(302, "", {{"Location", "ftp://127.0.0.1/file"}});
    });
    EXPECT_EQ(fetch(server.url("/")), rejected("builder error for url (ftp://127.0.0.1/file)"));
    EXPECT_EQ(download(server.url("/"), in_a("file")), rejected("builder error for url (ftp://127.0.0.1/file)"));
    EXPECT_FALSE(fs::exists(A / "file"));
}

TEST_F(OtaNetworkAnswers, DecodesTheBodyByTheCharsetOfItsContentType) {
    const struct {
        std::optional<std::string> content_type;
        std::string body;
        std::string text;
    } cases[] = {
        {"text/plain; charset=utf-8", "caf\xC3\xA9", "café"},
        {"application/json; charset=windows-1252", "caf\xE9 \x80", "café €"},
        {"text/plain; charset=latin1", "\xA3" "5 \x93quoted\x94", "£5 “quoted”"},
        {"text/plain; charset=ISO-8859-1", "\xE9", "é"},
        {"text/plain; charset=\"Shift_JIS\"", "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {"text/plain; charset=no-such-label", "caf\xC3\xA9", "café"},
        {"text/plain", "caf\xC3\xA9", "café"},
        {std::nullopt, "caf\xC3\xA9", "café"},
        {"not a media type; charset=windows-1252", "caf\xC3\xA9", "café"},
        {"text/plain; charset=utf-8", "bad \xFF\xFE bytes", "bad \uFFFD\uFFFD bytes"},
        {"text/plain; charset=shift_jis", "\x81", "\uFFFD"},
        {"text/plain; charset=utf-8", "\xFF\xFEh\0i\0"s, "hi"},
        {"text/plain; charset=utf-8", "\xEF\xBB\xBF{}", "{}"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.content_type.value_or("(no Content-Type)"));
        const auto answering = answer_with([&](const ServedRequest&, ServedConnection& connection) {
            Headers headers;
            if (test.content_type) headers.emplace_back("Content-Type", *test.content_type);
            connection.respond(200, test.body, headers);
        });
        EXPECT_EQ(fetch(server.url("/")), resolved(test.text));
    }
}

TEST_F(OtaNetworkAnswers, TheFirstContentTypeDecides) {
    const auto answering = answer_with([](const ServedRequest&, ServedConnection& connection) {
        connection.respond(200, "\xE9",
                           {{"Content-Type", "text/plain; charset=windows-1252"}, {"Content-Type", "text/plain"}});
    });
    EXPECT_EQ(fetch(server.url("/")), resolved("é"));
}

TEST_F(OtaNetworkAnswers, DownloadStoresTheExactBytes) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);
    const auto answering = answer_with([&](const ServedRequest&, ServedConnection& connection) {
        connection.respond(200, bytes, {{"Content-Type", "application/javascript; charset=utf-16"}});
    });
    write_file_bytes(A / "app-2.0.0.js", std::string(200000, 'x'));
    EXPECT_EQ(download(server.url("/bundle.js"), in_a("sub/../app-2.0.0.js")), resolved(nullptr));
    EXPECT_EQ(file_bytes(A / "app-2.0.0.js"), bytes);
}

// A body of some megabytes, sent in pieces: stored whole, through no file but its own.
TEST_F(OtaNetworkAnswers, DownloadStoresALargeBodyAsItArrives) {
    std::string bytes(8 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    const auto answering = answer_with([&](const ServedRequest&, ServedConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                         "\r\nConnection: close\r\n\r\n");
        for (std::size_t at = 0; at < bytes.size(); at += 100000) {
            if (!connection.write(std::string_view(bytes).substr(at, 100000))) return;
        }
    });
    write_file_bytes(A / "app-2.0.0.js", "old bundle");
    EXPECT_EQ(download(server.url("/bundle.js"), in_a("app-2.0.0.js")), resolved(nullptr));
    EXPECT_TRUE(file_bytes(A / "app-2.0.0.js") == bytes);
    EXPECT_EQ(names_in_a(), std::vector<std::string>{"app-2.0.0.js"});
}

// A failure once the body has begun to arrive leaves the file as it was and nothing beside it.
TEST_F(OtaNetworkAnswers, DownloadFailingMidBodyLeavesTheFileAsItWas) {
    const std::string piece(1 << 20, 'x');
    const auto answering = answer_with([&](const ServedRequest& request, ServedConnection& connection) {
        const bool cut = request.target == "/cut";
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(4 * piece.size() + (cut ? 1 : 0)) +
                         "\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 4; ++i) {
            if (!connection.write(piece)) return;
        }
    });
    write_file_bytes(A / "app.js", "old content");

    EXPECT_EQ(download(server.url("/cut"), in_a("app.js")), rejected("error decoding response body"));
    EXPECT_EQ(file_bytes(A / "app.js"), "old content");
    EXPECT_EQ(names_in_a(), std::vector<std::string>{"app.js"});

    // A file size limit of 1 MiB, as the host meets it: the write that would pass it fails, and
    // the download with it.
    const std::string answered = [&] {
        const test::FileSizeLimit one_piece(piece.size());
        return download(server.url("/whole"), in_a("app.js"));
    }();
    EXPECT_EQ(answered, rejected("File too large (os error 27)"));
    EXPECT_EQ(file_bytes(A / "app.js"), "old content");
    EXPECT_EQ(names_in_a(), std::vector<std::string>{"app.js"});
}

TEST_F(OtaNetworkCommands, DownloadRefusesAPathOutsideTheFolderBeforeAnyRequest) {
    const std::string outside[] = {"", A.native(), in_a("../x.js"), (A.parent_path() / "ota2" / "x.js").native()};
    for (const std::string& dest : outside) {
        SCOPED_TRACE(dest);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(download(server.url("/text"), dest), rejected("path is outside the OTA cache folder: " + dest));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(fs::exists(A.parent_path() / "x.js"));
}

TEST_F(OtaNetworkCommands, DownloadWriteFailuresAnswerTheErrorTextAlone) {
    EXPECT_EQ(download(server.url("/text"), in_a("missing/app.js")),
              rejected("No such file or directory (os error 2)"));
    EXPECT_FALSE(fs::exists(A / "missing"));
    fs::create_directory(A / "folder");
    EXPECT_EQ(download(server.url("/text"), in_a("folder")), rejected("Is a directory (os error 21)"));
}

TEST_F(OtaNetworkCommands, ArgumentErrorsComeFirst) {
    const auto download_with = [&](Json arguments) {
        return describe(call_command(ota_download, "ota_download", std::move(arguments), lookup));
    };
    const auto fetch_with = [&](Json arguments) {
        return describe(call_command(ota_fetch_text, "ota_fetch_text", std::move(arguments), app));
    };
    const std::string url = server.url("/text");
    const std::string dest = in_a("file");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(download_with(Json::object()),
              rejected("invalid args `url` for command `ota_download`: command ota_download missing required key url"));
    EXPECT_EQ(download_with(Json{{"destPath", dest}}),
              rejected("invalid args `url` for command `ota_download`: command ota_download missing required key url"));
    EXPECT_EQ(download_with(Json{{"url", url}}),
              rejected("invalid args `destPath` for command `ota_download`: command ota_download missing required "
                       "key destPath"));
    EXPECT_EQ(download_with(Json{{"url", nullptr}, {"destPath", dest}}),
              rejected("invalid args `url` for command `ota_download`: invalid type: null, expected a string"));
    EXPECT_EQ(fetch_with(Json::object()),
              rejected("invalid args `url` for command `ota_fetch_text`: command ota_fetch_text missing required "
                       "key url"));
    EXPECT_EQ(fetch_with(Json{{"url", 5}}),
              rejected("invalid args `url` for command `ota_fetch_text`: invalid type: integer `5`, expected a "
                       "string"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(fs::exists(A / "file"));
}

TEST_F(OtaNetworkCommands, AddressesThatCannotBeRequestedAreBuilderErrors) {
    const struct {
        const char* url;
        const char* failure;
    } cases[] = {
        {"", "builder error"},
        {"not a url", "builder error"},
        {"example.com/file.js", "builder error"},
        {"/invoices/ota-latest.json", "builder error"},
        {"file:///etc/hosts", "builder error for url (file:///etc/hosts)"},
        {"ftp://127.0.0.1/file.js", "builder error for url (ftp://127.0.0.1/file.js)"},
        {"http://1.2.3.08/", "builder error"},
        {"https://256.0.0.1/test", "builder error"},
        {"http://a|b/", "builder error"},
        {"http://[fe80::1%25eth0]/", "builder error"},
        {"FTP://user:secret@Example.COM/a/../b", "builder error for url (ftp://example.com/b)"},
        // A scheme and a path to the parser, with what reads as a password in it.
        {"user:secret@127.0.0.1:1", "builder error for url (127.0.0.1:1)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(fetch(test.url), rejected(test.failure));
        EXPECT_EQ(download(test.url, in_a("file")), rejected(test.failure));
    }
    EXPECT_FALSE(fs::exists(A / "file"));
}

TEST_F(OtaNetworkCommands, TransportFailuresAnswerTheClientsTextAlone) {
    const std::string closed_url = [] {
        LoopbackServer gone([](const ServedRequest&, ServedConnection&) {});
        return gone.url("/file.js");
    }();
    const std::string refused = "error sending request for url (" + closed_url + ")";
    EXPECT_EQ(fetch(closed_url), rejected(refused));
    EXPECT_EQ(download(closed_url, in_a("file")), rejected(refused));

    // A failed redirect hop names the address the call asked for.
    LoopbackServer redirecting([&](const ServedRequest&, ServedConnection& connection) {
        connection.respond(302, "", {{"Location", closed_url}});
    });
    EXPECT_EQ(fetch(redirecting.url("/start")),
              rejected("error sending request for url (" + redirecting.url("/start") + ")"));

    // Credentials never reach the text.
    const std::string with_credentials = "http://user:secret@" + closed_url.substr(7);
    EXPECT_EQ(fetch(with_credentials), rejected(refused));
    EXPECT_FALSE(fs::exists(A / "file"));
}

// A server that never completes the connection and one that takes the request and then sends
// nothing each end the call at their own bound, with a text that says which it was.
TEST_F(OtaNetworkCommands, EachWaitEndsAtItsOwnBoundWithItsOwnText) {
    const auto get = [](const std::string& url, const OtaHttpWaits& waits) {
        auto outcome = std::make_shared<std::promise<std::string>>();
        auto answered = outcome->get_future();
        const auto done = [outcome](Result<OtaHttpBody> body) {
            outcome->set_value(body ? "answered" : body.error().message);
        };
        ota_http_get(url, ipc::Caller{}, nullptr, done, waits);
        // Far below the system's own two minutes, far above the bounds given.
        if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::string("no end");
        return answered.get();
    };
    const OtaHttpWaits waits{std::chrono::milliseconds(200), std::chrono::seconds(1)};

    const bw::testing::NeverAcceptingPort unanswered;
    EXPECT_EQ(get(unanswered.url("/app.js"), waits),
              "operation timed out (no connection within 200 ms) for url (" + unanswered.url("/app.js") + ")");

    std::atomic<int> held = 0;
    LoopbackServer silent([&](const ServedRequest&, ServedConnection& connection) {
        (void)connection.hold();
        ++held;
    });
    EXPECT_EQ(get(silent.url("/app.js"), waits),
              "operation timed out (no data for 1 s) for url (" + silent.url("/app.js") + ")");
    EXPECT_EQ(held, 1);
}

TEST_F(OtaNetworkCommands, AnUntrustedCertificateFailsTheRequest) {
    bw::testing::TlsLoopbackServer untrusted;
    EXPECT_EQ(fetch(untrusted.url()), rejected("error sending request for url (" + untrusted.url() + ")"));
    EXPECT_FALSE(untrusted.last_handshake());
}

TEST_F(OtaNetworkAnswers, ABodyCutShortIsADecodingError) {
    const auto answering = answer_with([](const ServedRequest&, ServedConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part");
    });
    write_file_bytes(A / "file", "old content");
    EXPECT_EQ(fetch(server.url("/")), rejected("error decoding response body"));
    EXPECT_EQ(download(server.url("/"), in_a("file")), rejected("error decoding response body"));
    EXPECT_EQ(file_bytes(A / "file"), "old content");
    EXPECT_EQ(names_in_a(), std::vector<std::string>{"file"});
}

TEST_F(OtaNetworkCommands, WritesADiagnosticLineWithoutCredentials) {
    const std::string port = std::to_string(server.port());
    const struct {
        std::string url;
        std::string logged;
    } cases[] = {
        {server.url("/text?a=b"), server.url("/text?a=b")},
        {"http://user:secret@127.0.0.1:" + port + "/text", "http://127.0.0.1:" + port + "/text"},
        {"http://user@127.0.0.1:" + port + "/text", "http://127.0.0.1:" + port + "/text"},
        {"http://a@b@127.0.0.1:" + port + "/t@xt", "http://127.0.0.1:" + port + "/t@xt"},
        {"https:/user:secret@127.0.0.1:1/x", "https:/127.0.0.1:1/x"},
        {"https:user:secret@127.0.0.1:1/x", "https:127.0.0.1:1/x"},
        // Backslashes are written escaped.
        {"https:\\\\user:secret@127.0.0.1:1\\x@y", "https:\\\\\\\\127.0.0.1:1\\\\x@y"},
        {"http://user:secret@[bad/x", "http://[bad/x"},
        {"http://user:se cret@127.0.0.1:" + port + "/text", "http://127.0.0.1:" + port + "/text"},
        {"http://user:se/cret@127.0.0.1:" + port + "/text", "http://127.0.0.1:" + port + "/text"},
        {"user:secret@127.0.0.1:" + port, "127.0.0.1:" + port},
        {"HTTP://127.0.0.1:" + port + "/a b", "HTTP://127.0.0.1:" + port + "/a b"},
        {"not a url", "not a url"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        ::testing::internal::CaptureStderr();
        (void)fetch(test.url);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ota] fetch_text url=" + test.logged + "\n");
        ::testing::internal::CaptureStderr();
        (void)download(test.url, in_a("sub/../file"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[ota] download url=" + test.logged + " dest=" + in_a("sub/../file") + "\n");
    }
}

TEST_F(OtaNetworkCommands, ControlCharactersCannotForgeADiagnosticLine) {
    const std::string url = server.url("/status/404");
    const struct {
        std::string url;
        std::string dest;
        std::string logged_url;
        std::string logged_dest;
    } cases[] = {
        {url + "\n[ota] forged", in_a("file"), url + "\\n[ota] forged", in_a("file")},
        {url, in_a("file\n[ota] forged\r"), url, in_a("file\\n[ota] forged\\r")},
        {url + "\x1b[2J", in_a("\x7f\t"), url + "\\x1b[2J", in_a("\\x7f\\t")},
        // A backslash of the text itself cannot pass for an escape.
        {url + "\\n[ota] forged", in_a("a\\nb"), url + "\\\\n[ota] forged", in_a("a\\\\nb")},
        // Nor can a line separator end the line, or a bidirectional control turn the text round.
        {url + "\xe2\x80\xa8[ota] forged", in_a("\xe2\x80\xaesj.exe"), url + "\\u{2028}[ota] forged",
         in_a("\\u{202e}sj.exe")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url + " " + test.dest);
        ::testing::internal::CaptureStderr();
        (void)fetch(test.url);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ota] fetch_text url=" + test.logged_url + "\n");
        ::testing::internal::CaptureStderr();
        (void)download(test.url, test.dest);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[ota] download url=" + test.logged_url + " dest=" + test.logged_dest + "\n");
    }
}

TEST_F(OtaNetworkCommands, GoesThroughTheProxyThatTheEnvironmentNames) {
    std::vector<std::string> proxied;
    std::mutex proxied_mutex;
    LoopbackServer proxy([&](const ServedRequest& request, ServedConnection& connection) {
        {
            std::lock_guard lock(proxied_mutex);
            proxied.push_back(request.target);
        }
        connection.respond(200, "via the proxy");
    });
    environment.set("http_proxy", proxy.url(""));
    EXPECT_EQ(fetch("http://origin.invalid/manifest.json"), resolved("via the proxy"));
    // The request line carries the address as serialised, an empty query and all.
    EXPECT_EQ(fetch("http://origin.invalid/manifest.json?"), resolved("via the proxy"));
    EXPECT_EQ(proxied, (std::vector<std::string>{"http://origin.invalid/manifest.json",
                                                 "http://origin.invalid/manifest.json?"}));

    environment.set("NO_PROXY", "origin.invalid, 127.0.0.1");
    EXPECT_EQ(fetch(server.url("/text")), resolved("hello"));
    environment.set("NO_PROXY", "");

    environment.set("REQUEST_METHOD", "GET");
    EXPECT_EQ(fetch(server.url("/text")), resolved("hello"));
    EXPECT_EQ(proxied.size(), 2u);
    EXPECT_EQ(requests, 2);
}

// Calls waiting for a server cost memory, not a thread each: as many as the bound allows held
// unanswered at once leave the process with the threads it had, the I/O thread and the bounded
// workers; the calls past the bound are refused at once.
TEST_F(OtaNetworkCommands, WaitingCallsHoldNoThread) {
    constexpr std::size_t calls = 2000;
    // Each call holds a socket at both ends.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 2 * calls + 100) << "too few file descriptors allowed";
    const std::size_t waiting = network_call_bound();

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ServedConnection> held;
    LoopbackServer holding([&](const ServedRequest&, ServedConnection& connection) {
        std::lock_guard lock(mutex);
        held.push_back(connection.hold());
        arrived.notify_all();
    });
    const std::size_t threads_before = test::thread_count();
    // The I/O thread, and the workers the commands and the answers run on.
    const std::size_t bound =
        threads_before + 1 + lane_worker_bound(TaskLane::quick) + lane_worker_bound(TaskLane::files);

    std::vector<test::CapturedReply> replies(calls);
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < calls; ++i) {
        ipc::CommandCall call;
        call.name = i % 2 == 0 ? "ota_fetch_text" : "ota_download";
        call.payload = i % 2 == 0 ? Json{{"url", holding.url("/text")}}
                                  : Json{{"url", holding.url("/file")}, {"destPath", in_a("file" + std::to_string(i))}};
        call.reply = replies[i].reply();
        spawn_task(TaskLane::quick, [call = std::move(call), this]() mutable {
            if (call.name == "ota_fetch_text") return ota_fetch_text(call, app);
            ota_download(call, lookup);
        });
    }
    {
        std::unique_lock lock(mutex);
        // Bounds so that a regression fails the test instead of hanging it.
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(120), [&] { return held.size() == waiting; }))
            << held.size() << " of " << waiting << " requests arrived";
    }
    // The server's own threads, one per connection, end once each has handed its connection over;
    // so do the workers a busy lane started past its bound, once idle for a while.
    const auto threads_settle_within_bound = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (test::thread_count() > bound && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return test::thread_count() <= bound;
    };
    // The calls past the bound may still be queued on the lane when the last place is taken; each
    // is refused once it runs.
    const auto answered_count = [&] {
        return static_cast<std::size_t>(
            std::count_if(replies.begin(), replies.end(), [](const auto& reply) { return reply.answered(); }));
    };
    const auto refusals_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answered_count() < calls - waiting && std::chrono::steady_clock::now() < refusals_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(threads_settle_within_bound()) << test::thread_count() << " threads, bound " << bound;
    const std::string refusal = rejected(too_many_network_calls_text(waiting));
    std::size_t refused = 0;
    for (const auto& reply : replies) {
        if (!reply.answered()) continue;
        EXPECT_EQ(describe(reply.wait()), refusal);
        ++refused;
    }
    EXPECT_EQ(refused, calls - waiting);

    std::vector<ServedConnection> answering;
    {
        std::lock_guard lock(mutex);
        answering.swap(held);
    }
    for (auto& connection : answering) connection.respond(200, "answered late");
    std::size_t answered_late = 0;
    for (std::size_t i = 0; i < calls; ++i) {
        const std::string answer = describe(replies[i].wait());
        if (answer == refusal) continue;
        ++answered_late;
        EXPECT_EQ(answer, i % 2 == 0 ? resolved("answered late") : resolved(nullptr)) << i;
        if (i % 2 == 1) {
            EXPECT_EQ(file_bytes(A / ("file" + std::to_string(i))), "answered late");
        }
    }
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answered_late, waiting);
    EXPECT_TRUE(threads_settle_within_bound()) << test::thread_count() << " threads, bound " << bound;
}

// A call of a document that its web view has since replaced ends: the one waiting gives its
// connection back, and one that starts later is refused before anything is sent.
TEST_F(OtaNetworkCommands, CallsEndWithThePageThatMadeThem) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ServedConnection> held;
    LoopbackServer holding([&](const ServedRequest&, ServedConnection& connection) {
        std::unique_lock lock(mutex);
        held.push_back(connection.hold());
        changed.notify_all();
    });
    const auto call_from = [&](std::string webview, std::uint64_t document) {
        test::CapturedReply reply;
        ipc::CommandCall call;
        call.name = "ota_fetch_text";
        call.payload = Json{{"url", holding.url("/text")}};
        call.caller.webview_label = std::move(webview);
        call.caller.document = document;
        call.reply = reply.reply();
        ota_fetch_text(call, app);
        return reply;
    };
    // A web view of its own on each run, as the client keeps which document each one shows.
    static int runs = 0;
    const std::string view = "page-test-" + std::to_string(++runs);
    ::testing::internal::CaptureStderr();
    const test::CapturedReply replaced = call_from(view, 1);
    const test::CapturedReply other_view = call_from(view + "-other", 1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held.size() == 2; }));
    }
    release_ota_page(view, 2);
    EXPECT_EQ(describe(replaced.wait()), rejected(texts::page_replaced));
    EXPECT_EQ(describe(call_from(view, 1).wait()), rejected(texts::page_replaced));
    // The client closes the ended call's connection; the other one stays quiet.
    {
        std::lock_guard lock(mutex);
        std::vector<pollfd> sockets;
        for (const auto& connection : held) sockets.push_back({connection.socket(), POLLIN, 0});
        ASSERT_EQ(::poll(sockets.data(), sockets.size(), 60'000), 1);
        char byte = 0;
        for (const auto& socket : sockets) {
            if (socket.revents != 0) {
                EXPECT_EQ(::recv(socket.fd, &byte, 1, MSG_DONTWAIT), 0);
            }
        }
    }
    EXPECT_FALSE(other_view.answered());

    std::vector<ServedConnection> answering;
    {
        std::lock_guard lock(mutex);
        answering.swap(held);
    }
    for (auto& connection : answering) connection.respond(200, "late");
    EXPECT_EQ(describe(other_view.wait()), resolved("late"));
    (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace bw::ota_updater
