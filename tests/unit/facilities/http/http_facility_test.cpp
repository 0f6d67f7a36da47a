#include "facilities/http/http_facility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../support/loopback_server.h"
#include "../../support/proxy_environment.h"
#include "../recorded_call.h"
#include "app_context/app_context.h"
#include "lib/network_call_bound.h"
#include "platform/proxy_environment.h"
#include "tls_loopback_server.h"

namespace bw {
namespace {

using testing::RecordedCall;
using testing::ServedConnection;
using testing::ServedRequest;

// A count that the test can wait on, raised from the server's threads.
class Counter {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    void wait_for(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Holds server handlers until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

Json config(std::string method, std::string url, Json headers = Json::array(), Json data = nullptr) {
    return {{"method", std::move(method)},
            {"url", std::move(url)},
            {"headers", std::move(headers)},
            {"data", std::move(data)}};
}

class HttpFacility : public ::testing::Test {
protected:
    void SetUp() override {
        context.grants.command_scopes[1].allowed = {
            {{"url", "http://*:*"}}, {{"url", "https://*:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
        scoped_entry.scope_key = 1;
        ASSERT_TRUE(facility->initialise(context));
    }

    void TearDown() override {
        stream_gate.open();
        hold_gate.open();
    }

    // The loopback server's answers, by path.
    void serve(const ServedRequest& request, ServedConnection& connection) {
        {
            std::lock_guard lock(mutex);
            received.push_back(request);
        }
        const std::string& target = request.target;
        if (target == "/echo") {
            connection.respond(200, request.body, {{"X-Method", request.method}, {"X-Reply", "yes"}});
        } else if (target.starts_with("/redirect/")) {
            // Kept alive, so that each hop goes out on the connection the last one came back on.
            const int left = std::stoi(target.substr(10));
            if (left == 0) return connection.respond(200, "arrived");
            connection.respond_keeping_open(302, "", {{"Location", "/redirect/" + std::to_string(left - 1)}});
        } else if (target.starts_with("/moved/")) {
            // "/moved/<status>?<Location>"
            connection.respond(std::stoi(target.substr(7)), "", {{"Location", target.substr(target.find('?') + 1)}});
        } else if (target.starts_with("/status/")) {
            connection.respond(std::stoi(target.substr(8)), "");
        } else if (target == "/stream") {
            connection.begin_stream(200);
            connection.write("first");
            stream_gate.wait();
            connection.write("second");
        } else if (target.starts_with("/large/")) {
            connection.begin_stream(200);
            connection.write(large_body(std::stoul(target.substr(7))));
        } else if (target.starts_with("/gather/")) {
            arrivals.raise();
            arrivals.wait_for(gather_count);
            connection.respond(200, target.substr(8));
        } else if (target == "/hold") {
            arrivals.raise();
            hold_gate.wait();
            connection.respond(200, "late");
        } else {
            connection.respond(404, "");
        }
    }

    static std::string large_body(std::size_t size) {
        std::string body(size, '\0');
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 4096) % 251);
        return body;
    }

    RecordedCall& start(std::string_view operation, Json args, std::vector<const ipc::GrantEntry*> grants) {
        RecordedCall& recorded = calls.emplace_back("http." + std::string(operation), std::move(args));
        recorded.call.caller.webview_label = calling_view;
        recorded.call.grants = std::move(grants);
        EXPECT_TRUE(facility->handle(operation, recorded.call)) << operation;
        return recorded;
    }
    // Starts a call the way the shell does after the grants let it in.
    RecordedCall& start(std::string_view operation, Json args) {
        return start(operation, std::move(args), {&plain_entry, &scoped_entry});
    }
    const ipc::Answer& run(std::string_view operation, Json args) { return start(operation, std::move(args)).answer(); }

    std::string refusal(std::string_view operation, Json args) {
        const ipc::Answer& answer = run(operation, std::move(args));
        if (const auto* rejected = std::get_if<ipc::ErrorText>(&answer)) return rejected->text;
        return "answered";
    }

    std::uint64_t create(Json client_config) {
        const ipc::Answer& answer = run("fetch", {{"clientConfig", std::move(client_config)}});
        const Json* id = std::get_if<Json>(&answer);
        EXPECT_TRUE(id != nullptr && id->is_number_unsigned())
            << (id ? id->dump() : std::get<ipc::ErrorText>(answer).text);
        return id && id->is_number_unsigned() ? id->get<std::uint64_t>() : 0;
    }

    Json send(std::uint64_t request_id) {
        const ipc::Answer& answer = run("fetch_send", {{"rid", request_id}});
        const Json* head = std::get_if<Json>(&answer);
        EXPECT_TRUE(head != nullptr) << std::get<ipc::ErrorText>(answer).text;
        return head ? *head : Json();
    }

    // Reads pieces until the end flag; every other answer must end with the flag 0.
    std::string read_to_end(std::uint64_t body_id) {
        std::string body;
        for (;;) {
            const Bytes* piece = std::get_if<Bytes>(&run("fetch_read_body", {{"rid", body_id}}));
            if (piece == nullptr || piece->empty()) {
                ADD_FAILURE() << "the read did not answer with bytes";
                return body;
            }
            if (*piece == Bytes{1}) return body;
            EXPECT_EQ(piece->back(), 0);
            body.append(piece->begin(), piece->end() - 1);
        }
    }

    std::vector<ServedRequest> requests_received() {
        std::lock_guard lock(mutex);
        return received;
    }

    Gate stream_gate;
    Gate hold_gate;
    Counter arrivals;
    int gather_count = 0;
    std::mutex mutex;
    std::vector<ServedRequest> received;
    testing::LoopbackServer server{
        [this](const ServedRequest& request, ServedConnection& connection) { serve(request, connection); }};

    AppContext context{};
    std::string calling_view = "main";
    ipc::GrantEntry plain_entry;
    ipc::GrantEntry scoped_entry;
    std::list<RecordedCall> calls;
    std::unique_ptr<Facility> facility = make_http_facility();
};

TEST_F(HttpFacility, IsNamedHttpAndLeavesUnknownOperationsUnanswered) {
    EXPECT_EQ(facility->name(), "http");
    RecordedCall unknown("http.fetch_everything", Json::object());
    EXPECT_FALSE(facility->handle("fetch_everything", unknown.call));
    EXPECT_FALSE(unknown.answered_now());
}

// The body reaches the server unchanged whether the transport carried it raw or as byte values.
TEST_F(HttpFacility, SendsMethodHeadersAndBinaryBodyAndReadsTheAnswer) {
    Bytes payload;
    for (int i = 0; i < 256; ++i) payload.push_back(static_cast<std::uint8_t>(255 - i));
    const std::string payload_text(payload.begin(), payload.end());
    const Json headers =
        Json::array({{"X-Custom", "value 1"}, {"Content-Type", "application/octet-stream"}, {"X-Empty", ""}});
    const std::pair<const char*, Json> encodings[] = {{"raw binary", Json::binary(payload)}, {"byte list", payload}};

    for (const auto& [encoding, data] : encodings) {
        SCOPED_TRACE(encoding);
        const std::uint64_t request = create(config("POST", server.url("/echo"), headers, data));
        const Json head = send(request);
        EXPECT_EQ(head["status"], 200);
        EXPECT_EQ(head["statusText"], "OK");
        EXPECT_EQ(head["url"], server.url("/echo"));
        EXPECT_TRUE(std::find(head["headers"].begin(), head["headers"].end(), Json{"X-Reply", "yes"}) !=
                    head["headers"].end())
            << head["headers"].dump();
        EXPECT_NE(head["rid"], request);
        EXPECT_EQ(read_to_end(head["rid"]), payload_text);

        const ServedRequest served = requests_received().back();
        EXPECT_EQ(served.method, "POST");
        EXPECT_EQ(served.body, payload_text);
        EXPECT_EQ(served.header("X-Custom"), "value 1");
        EXPECT_EQ(served.header("X-Empty"), "");
        EXPECT_EQ(served.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(served.header("Expect"), std::nullopt);
    }
}

TEST_F(HttpFacility, SendsMethodsWithoutBodyAsTheyAre) {
    for (const char* method : {"GET", "DELETE", "POST", "PATCH"}) {
        SCOPED_TRACE(method);
        const Json head = send(create(config(method, server.url("/echo"))));
        EXPECT_EQ(head["status"], 200);
        EXPECT_EQ(read_to_end(head["rid"]), "");
        const ServedRequest served = requests_received().back();
        EXPECT_EQ(served.method, method);
        EXPECT_EQ(served.body, "");
        // libcurl's default form type must not be made up for a request that names none.
        EXPECT_EQ(served.header("Content-Type"), std::nullopt);
    }
}

TEST_F(HttpFacility, AnswerWithoutBodyEndsAtOnce) {
    const Json head = send(create(config("HEAD", server.url("/echo"))));
    EXPECT_EQ(head["status"], 200);
    EXPECT_EQ(read_to_end(head["rid"]), "");
}

TEST_F(HttpFacility, StatusTextIsTheStandardReasonPhraseOfTheCode) {
    const std::pair<int, const char*> cases[] = {
        {404, "Not Found"}, {502, "Bad Gateway"}, {429, "Too Many Requests"}, {204, "No Content"}, {299, ""}};
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        const Json head = send(create(config("GET", server.url("/status/" + std::to_string(status)))));
        EXPECT_EQ(head["status"], status);
        EXPECT_EQ(head["statusText"], text);
    }
}

TEST_F(HttpFacility, StreamsTheBodyWithFlagBytesAndReleasesItAtTheEnd) {
    const std::uint64_t body = send(create(config("GET", server.url("/stream"))))["rid"];

    std::string first;
    while (first.size() < 5) {
        const Bytes* piece = std::get_if<Bytes>(&run("fetch_read_body", {{"rid", body}}));
        ASSERT_TRUE(piece != nullptr && !piece->empty() && piece->back() == 0);
        first.append(piece->begin(), piece->end() - 1);
    }
    EXPECT_EQ(first, "first");

    // Nothing more has come yet: the read waits for the bytes rather than ending the body.
    RecordedCall& waiting = start("fetch_read_body", {{"rid", body}});
    stream_gate.open();
    const Bytes* piece = std::get_if<Bytes>(&waiting.answer());
    ASSERT_TRUE(piece != nullptr && !piece->empty());
    std::string rest = *piece == Bytes{1} ? "" : std::string(piece->begin(), piece->end() - 1);
    if (*piece != Bytes{1}) rest += read_to_end(body);
    EXPECT_EQ(rest, "second");

    EXPECT_EQ(refusal("fetch_read_body", {{"rid", body}}), fmt::format("unknown response body id {}", body));
}

// Far more than a body may hold unread: the transfer stops and goes on as the pieces are read.
TEST_F(HttpFacility, LargeBodyArrivesWholeAndInOrder) {
    constexpr std::size_t size = 24 * 1024 * 1024;
    const std::uint64_t body = send(create(config("GET", server.url("/large/" + std::to_string(size)))))["rid"];
    const std::string received_body = read_to_end(body);
    EXPECT_EQ(received_body.size(), size);
    EXPECT_TRUE(received_body == large_body(size));
}

TEST_F(HttpFacility, FollowsRedirectsUpToTheLimit) {
    Json head = send(create(config("GET", server.url("/redirect/3"))));
    EXPECT_EQ(head["status"], 200);
    EXPECT_EQ(head["url"], server.url("/redirect/0"));
    EXPECT_EQ(read_to_end(head["rid"]), "arrived");

    Json not_followed = config("GET", server.url("/redirect/3"));
    not_followed["maxRedirections"] = 0;
    head = send(create(not_followed));
    EXPECT_EQ(head["status"], 302);
    EXPECT_EQ(head["url"], server.url("/redirect/3"));

    Json limited = config("GET", server.url("/redirect/3"));
    limited["maxRedirections"] = 2;
    const std::string too_many = refusal("fetch_send", {{"rid", create(limited)}});
    EXPECT_TRUE(too_many.starts_with("error sending request for url (" + server.url("/redirect/3") + "): "))
        << too_many;
    EXPECT_NE(too_many.find("redirects"), std::string::npos) << too_many;

    EXPECT_NE(refusal("fetch_send", {{"rid", create(config("GET", server.url("/redirect/11")))}}), "answered");
}

// Only hops to addresses the scope admits are followed: each Location is resolved and judged before
// libcurl connects anywhere, and a refused one fails the send with the scope's text.
TEST_F(HttpFacility, FollowsOnlyRedirectsTheScopeAdmits) {
    std::atomic<int> elsewhere_requests = 0;
    testing::LoopbackServer elsewhere([&](const ServedRequest&, ServedConnection& connection) {
        ++elsewhere_requests;
        connection.respond(200, "");
    });
    const std::string port = std::to_string(server.port());
    context.grants.command_scopes[1].allowed = {{{"url", "http://127.0.0.1:" + port + "/moved/*"}},
                                                {{"url", "http://127.0.0.1:" + port + "/redirect/*"}}};

    const Json admitted = send(create(config("GET", server.url("/redirect/2"))));
    EXPECT_EQ(admitted["status"], 200);
    EXPECT_EQ(admitted["url"], server.url("/redirect/0"));

    const std::pair<std::string, std::string> refused_hops[] = {
        {"/echo", server.url("/echo")},
        {"../echo", server.url("/echo")},
        // Looks admitted as text; resolved, it is not.
        {"/redirect/0/../../echo", server.url("/echo")},
        // Another server: the same path, on a port the scope does not name.
        {elsewhere.url("/redirect/0"), elsewhere.url("/redirect/0")},
    };
    for (const auto& [location, target] : refused_hops) {
        SCOPED_TRACE(location);
        EXPECT_EQ(refusal("fetch_send", {{"rid", create(config("GET", server.url("/moved/302?" + location)))}}),
                  "url not allowed on the configured scope: " + target);
    }
    for (const ServedRequest& served : requests_received()) EXPECT_NE(served.target, "/echo");
    EXPECT_EQ(elsewhere_requests, 0);
}

// Each hop is judged as the address parser reads it and goes out in that reading, also where
// another reader would take the text to another host: nothing reaches the server the scope
// leaves out, whatever the method.
TEST_F(HttpFacility, RedirectGoesOnlyWhereTheScopeJudgedIt) {
    std::atomic<int> elsewhere_requests = 0;
    testing::LoopbackServer elsewhere([&](const ServedRequest&, ServedConnection& connection) {
        ++elsewhere_requests;
        connection.respond(200, "");
    });
    const std::string port = std::to_string(server.port());
    const std::string other = std::to_string(elsewhere.port());
    context.grants.command_scopes[1].allowed = {{{"url", "http://127.0.0.1:" + port + "/moved/*"}}};
    const std::pair<std::string, std::string> hops[] = {
        {"http://127.0.0.1:" + port + "\\@127.0.0.1:" + other + "/echo",
         "http://127.0.0.1:" + port + "/@127.0.0.1:" + other + "/echo"},
        {"http://[::1]\\@127.0.0.1:" + other + "/echo", "http://[::1]/@127.0.0.1:" + other + "/echo"},
    };
    const std::pair<const char*, int> sends[] = {{"GET", 302}, {"POST", 307}, {"PUT", 308}};
    for (const auto& [location, judged] : hops) {
        for (const auto& [method, status] : sends) {
            SCOPED_TRACE(fmt::format("{} {} to {}", method, status, location));
            const std::string url = server.url(fmt::format("/moved/{}?{}", status, location));
            EXPECT_EQ(refusal("fetch_send", {{"rid", create(config(method, url, Json::array(), Bytes{'x'}))}}),
                      "url not allowed on the configured scope: " + judged);
        }
    }
    // Admitted, the first spelling goes to the host the scope read, never to the other one.
    context.grants.command_scopes[1].allowed = {{{"url", "http://127.0.0.1:" + port}}};
    const Json head = send(create(config("GET", server.url("/moved/302?" + hops[0].first))));
    EXPECT_EQ(head["status"], 404);
    EXPECT_EQ(head["url"], hops[0].second);
    EXPECT_EQ(requests_received().back().target, "/@127.0.0.1:" + other + "/echo");
    EXPECT_EQ(elsewhere_requests, 0);
}

// As browsers do: 301 and 302 turn a POST, 303 anything but GET and HEAD, into a GET without body
// or body headers; 307 and 308 keep method and body.
TEST_F(HttpFacility, RedirectsKeepOrDropMethodAndBodyByStatus) {
    struct Case {
        int status;
        const char* sent;
        const char* arrived;
        bool keeps_body;
    };
    const Case cases[] = {{301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
                          {307, "POST", "POST", true}, {308, "POST", "POST", true}, {302, "PUT", "PUT", true},
                          {303, "PUT", "GET", false},  {303, "DELETE", "GET", false}};
    const Json typed = Json::array({{"Content-Type", "text/plain"}});
    for (const auto& [status, sent, arrived, keeps_body] : cases) {
        SCOPED_TRACE(fmt::format("{} {}", sent, status));
        const std::string url = server.url("/moved/" + std::to_string(status) + "?/echo");
        const Json head = send(create(config(sent, url, typed, Json::binary(Bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}))));
        EXPECT_EQ(head["status"], 200);
        EXPECT_EQ(head["url"], server.url("/echo"));
        const ServedRequest served = requests_received().back();
        EXPECT_EQ(served.target, "/echo");
        EXPECT_EQ(served.method, arrived);
        EXPECT_EQ(served.body, keeps_body ? "payload" : "");
        EXPECT_EQ(served.header("Content-Type"), keeps_body ? std::optional<std::string>("text/plain") : std::nullopt);
    }
    EXPECT_EQ(send(create(config("HEAD", server.url("/moved/303?/echo"))))["status"], 200);
    EXPECT_EQ(requests_received().back().method, "HEAD");
}

// The page's token goes with a hop to its own origin, never to another one.
TEST_F(HttpFacility, RedirectsCarryThePagesCredentialsOnlyWithinTheirOrigin) {
    std::mutex elsewhere_mutex;
    std::optional<ServedRequest> elsewhere_received;
    testing::LoopbackServer elsewhere([&](const ServedRequest& request, ServedConnection& connection) {
        {
            std::lock_guard lock(elsewhere_mutex);
            elsewhere_received = request;
        }
        connection.respond(200, "");
    });
    const Json headers = Json::array({{"Authorization", "Bearer token"},
                                      {"Proxy-Authorization", "Basic cGFnZTpzZWNyZXQ="},
                                      {"Cookie", "a=b"},
                                      {"X-Trace", "7"}});
    const char* credentials[] = {"Authorization", "Proxy-Authorization", "Cookie"};
    EXPECT_EQ(send(create(config("GET", server.url("/moved/302?/echo"), headers)))["status"], 200);
    const ServedRequest same = requests_received().back();
    for (const char* name : credentials) EXPECT_NE(same.header(name), std::nullopt) << name;

    EXPECT_EQ(send(create(config("GET", server.url("/moved/302?" + elsewhere.url("/x")), headers)))["status"], 200);
    elsewhere.wait_until_idle();
    std::lock_guard lock(elsewhere_mutex);
    ASSERT_TRUE(elsewhere_received);
    EXPECT_EQ(elsewhere_received->header("X-Trace"), "7");
    for (const char* name : credentials) EXPECT_EQ(elsewhere_received->header(name), std::nullopt) << name;
}

// The server reads the request and closes without an answer. An idempotent request that went out
// on a connection kept alive from an earlier answer is sent once more, on a new one; any other
// request takes the connection the answer just before left, and goes out once: the page hears of
// the failure.
TEST_F(HttpFacility, RepeatsOnlyIdempotentRequestsWhenTheirConnectionDiesUnanswered) {
    const Json body = Json::binary(Bytes{'b', 'a', 't', 'c', 'h'});
    struct Case {
        const char* method;
        Json data;
        std::vector<int> on_a_kept_connection;  // for each arrival: the requests before it on its connection
    };
    const Case cases[] = {
        {"GET", nullptr, {1, 0}},    {"HEAD", nullptr, {1, 0}},    {"OPTIONS", nullptr, {1, 0}},
        {"PUT", body, {1, 0}},       {"DELETE", nullptr, {1, 0}},  {"POST", body, {1}},
        {"PATCH", body, {1}},        {"POST", nullptr, {1}},
    };
    for (const bool kept : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(fmt::format("{} after {} answer", test.method, kept ? "a kept-alive" : "no"));
            std::mutex drops_mutex;
            std::vector<int> drops;
            testing::LoopbackServer dropping([&](const ServedRequest& request, ServedConnection& connection) {
                if (request.target == "/keep") return connection.respond_keeping_open(200, "kept");
                std::lock_guard lock(drops_mutex);
                drops.push_back(connection.earlier_requests());
            });
            if (kept) {
                EXPECT_EQ(read_to_end(send(create(config("GET", dropping.url("/keep"))))["rid"]), "kept");
            }

            const std::string url = dropping.url("/drop");
            const std::string refused =
                refusal("fetch_send", {{"rid", create(config(test.method, url, Json::array(), test.data))}});
            EXPECT_TRUE(refused.starts_with("error sending request for url (" + url + "): ")) << refused;
            dropping.wait_until_idle();
            std::lock_guard lock(drops_mutex);
            EXPECT_EQ(drops, kept ? test.on_a_kept_connection : std::vector<int>{0});
        }
    }
}

// A server whose keep-alive limit ends an idle connection just as the next request arrives on it,
// after the connection has idled longer than a request that must reach the server at most once
// may take it. That costs no request: an idempotent one is sent again, any other never went out on
// that connection, and the server acts on each exactly once.
TEST_F(HttpFacility, AConnectionClosedForIdlingFailsNoRequest) {
    const Json body = Json::binary(Bytes{'b', 'a', 't', 'c', 'h'});
    // Idempotent ones first: a request of the others closes every connection idle for that long.
    const std::pair<const char*, Json> requests[] = {{"GET", nullptr}, {"HEAD", nullptr}, {"OPTIONS", nullptr},
                                                     {"PUT", body},    {"DELETE", nullptr}, {"POST", body},
                                                     {"PATCH", body}};
    std::mutex served_mutex;
    std::vector<std::vector<std::string>> served(std::size(requests));  // by case: the methods answered
    std::vector<std::unique_ptr<testing::LoopbackServer>> idle_closing;
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        idle_closing.push_back(std::make_unique<testing::LoopbackServer>(
            [&, i](const ServedRequest& request, ServedConnection& connection) {
                if (request.target == "/keep") return connection.respond_keeping_open(200, "kept");
                if (connection.earlier_requests() > 0) return;  // closed for idling: unread, unanswered
                {
                    std::lock_guard lock(served_mutex);
                    served[i].push_back(request.method + " " + request.body);
                }
                connection.respond(200, "done");
            }));
        EXPECT_EQ(read_to_end(send(create(config("GET", idle_closing[i]->url("/keep"))))["rid"]), "kept");
    }
    // libcurl counts idle time in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    for (std::size_t i = 0; i < std::size(requests); ++i) {
        const auto& [method, data] = requests[i];
        SCOPED_TRACE(method);
        const Json head = send(create(config(method, idle_closing[i]->url("/act"), Json::array(), data)));
        EXPECT_EQ(head["status"], 200);
        idle_closing[i]->wait_until_idle();
        std::lock_guard lock(served_mutex);
        EXPECT_EQ(served[i], std::vector<std::string>{fmt::format("{} {}", method, data.is_null() ? "" : "batch")});
    }
}

TEST_F(HttpFacility, ReplacedPageLetsGoOfWhatItsRequestsHold) {
    const std::uint64_t unsent = create(config("GET", server.url("/echo")));
    const std::uint64_t paused = send(create(config("GET", server.url("/large/" + std::to_string(24 << 20)))))["rid"];
    const std::uint64_t streaming = send(create(config("GET", server.url("/stream"))))["rid"];
    const std::uint64_t arrived = send(create(config("POST", server.url("/echo"), Json::array(), Bytes{'x'})))["rid"];
    std::string first;
    while (first.size() < 5) {
        const Bytes* piece = std::get_if<Bytes>(&run("fetch_read_body", {{"rid", streaming}}));
        ASSERT_TRUE(piece != nullptr && !piece->empty() && piece->back() == 0);
        first.append(piece->begin(), piece->end() - 1);
    }
    RecordedCall& waiting_read = start("fetch_read_body", {{"rid", streaming}});
    calling_view = "other";
    const std::uint64_t other_views = create(config("GET", server.url("/echo")));
    calling_view = "main";
    // Still being prepared when the page goes: a large body takes a while to decode.
    RecordedCall& preparing =
        start("fetch", {{"clientConfig", config("POST", server.url("/echo"), Json::array(), Bytes(1 << 20, 7))}});

    facility->page_replaced("main");

    ASSERT_TRUE(waiting_read.error() != nullptr);
    EXPECT_EQ(*waiting_read.error(), "the page that made the request was replaced");
    const std::tuple<const char*, std::uint64_t, std::string> released[] = {
        {"fetch_send", unsent, fmt::format("unknown request id {}", unsent)},
        {"fetch_read_body", paused, fmt::format("unknown response body id {}", paused)},
        {"fetch_read_body", streaming, fmt::format("unknown response body id {}", streaming)},
        {"fetch_read_body", arrived, fmt::format("unknown response body id {}", arrived)},
    };
    for (const auto& [operation, id, text] : released) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(refusal(operation, {{"rid", id}}), text);
    }
    // Whether it was let go on arrival or after its id was handed out, it cannot be sent.
    if (const Json* id = preparing.json()) {
        EXPECT_EQ(refusal("fetch_send", {{"rid", *id}}), fmt::format("unknown request id {}", id->get<std::uint64_t>()));
    } else {
        EXPECT_EQ(*preparing.error(), "the page that made the request was replaced");
    }

    // Another view's requests and the new page's own go on.
    EXPECT_EQ(send(other_views)["status"], 200);
    EXPECT_EQ(send(create(config("GET", server.url("/echo"))))["status"], 200);
}

TEST_F(HttpFacility, CancelFailsASendThatIsStillWaiting) {
    const std::uint64_t request = create(config("GET", server.url("/hold")));
    RecordedCall& sending = start("fetch_send", {{"rid", request}});
    arrivals.wait_for(1);

    EXPECT_EQ(std::get<Json>(run("fetch_cancel", {{"rid", request}})), nullptr);
    ASSERT_TRUE(sending.error() != nullptr);
    EXPECT_EQ(*sending.error(), "request cancelled");
    EXPECT_EQ(refusal("fetch_send", {{"rid", request}}), fmt::format("unknown request id {}", request));
}

TEST_F(HttpFacility, CancelBeforeSendLeavesNothingToSend) {
    const std::uint64_t request = create(config("GET", server.url("/echo")));
    EXPECT_EQ(std::get<Json>(run("fetch_cancel", {{"rid", request}})), nullptr);
    EXPECT_EQ(refusal("fetch_send", {{"rid", request}}), fmt::format("unknown request id {}", request));
    EXPECT_TRUE(requests_received().empty());
}

TEST_F(HttpFacility, CancelBodyReleasesItAndAnswersAWaitingRead) {
    const std::uint64_t body = send(create(config("GET", server.url("/stream"))))["rid"];
    std::string first;
    while (first.size() < 5) {
        const Bytes* piece = std::get_if<Bytes>(&run("fetch_read_body", {{"rid", body}}));
        ASSERT_TRUE(piece != nullptr && !piece->empty() && piece->back() == 0);
        first.append(piece->begin(), piece->end() - 1);
    }
    RecordedCall& waiting = start("fetch_read_body", {{"rid", body}});

    EXPECT_EQ(std::get<Json>(run("fetch_cancel_body", {{"rid", body}})), nullptr);
    EXPECT_TRUE(waiting.error() != nullptr);
    EXPECT_EQ(refusal("fetch_read_body", {{"rid", body}}), fmt::format("unknown response body id {}", body));
    EXPECT_EQ(refusal("fetch_cancel_body", {{"rid", body}}), fmt::format("unknown response body id {}", body));
}

// Every request waits at the server until all have arrived, so they can only be answered if all
// are in flight at once; there are more of them than the runtime has workers.
TEST_F(HttpFacility, ManyRequestsAreInFlightAtOnce) {
    gather_count = 48;
    std::vector<RecordedCall*> sends;
    for (int i = 0; i < gather_count; ++i) {
        sends.push_back(
            &start("fetch_send", {{"rid", create(config("GET", server.url("/gather/" + std::to_string(i))))}}));
    }
    for (int i = 0; i < gather_count; ++i) {
        const Json* head = sends[static_cast<std::size_t>(i)]->json();
        ASSERT_TRUE(head != nullptr);
        EXPECT_EQ((*head)["status"], 200);
        EXPECT_EQ(read_to_end((*head)["rid"]), std::to_string(i));
    }
}

// Each request kept holds memory and, once sent, a connection, and so does a body still arriving:
// past the bound one more is refused, and a place comes free when one goes.
TEST_F(HttpFacility, KeepsAtMostTheBoundOfRequestsAtOnce) {
    const std::size_t bound = network_call_bound();
    const std::uint64_t arriving = send(create(config("GET", server.url("/stream"))))["rid"];
    std::vector<std::uint64_t> kept;
    for (std::size_t i = 1; i < bound; ++i) kept.push_back(create(config("GET", server.url("/text"))));
    const std::string refused = too_many_network_calls_text(bound);
    EXPECT_EQ(refusal("fetch", {{"clientConfig", config("GET", server.url("/text"))}}), refused);
    EXPECT_EQ(*start("fetch_cancel", {{"rid", kept.front()}}).json(), nullptr);
    EXPECT_NE(create(config("GET", server.url("/text"))), 0u);
    EXPECT_EQ(refusal("fetch", {{"clientConfig", config("GET", server.url("/text"))}}), refused);
    EXPECT_EQ(*start("fetch_cancel_body", {{"rid", arriving}}).json(), nullptr);
    EXPECT_NE(create(config("GET", server.url("/text"))), 0u);
}

// An answer that has arrived whole, or has none, holds no connection: the page may leave any
// number of them unread, as it does those without a body, and its requests still go out; a body
// left unread is still there to read.
TEST_F(HttpFacility, AnswersLeftUnreadHoldNoPlace) {
    const std::size_t bound = network_call_bound();
    const std::uint64_t kept_body =
        send(create(config("POST", server.url("/echo"), Json::array(), Json::binary(Bytes{'k', 'e', 'p', 't'}))))["rid"];
    const std::tuple<const char*, const char*, Json> unread[] = {{"GET", "/status/204", nullptr},
                                                                 {"GET", "/status/304", nullptr},
                                                                 {"HEAD", "/echo", nullptr},
                                                                 {"POST", "/echo", Json::binary(Bytes{'x'})}};
    for (std::size_t i = 0; i <= bound; ++i) {
        const auto& [method, path, data] = unread[i % std::size(unread)];
        const Json head = send(create(config(method, server.url(path), Json::array(), data)));
        ASSERT_TRUE(head.is_object()) << i << " answers left unread";
    }
    EXPECT_EQ(send(create(config("GET", server.url("/status/204"))))["status"], 204);
    EXPECT_EQ(read_to_end(kept_body), "kept");
}

TEST_F(HttpFacility, SendsThroughTheProxyItIsGiven) {
    Json through_proxy = config("GET", "http://stock.invalid/api/products");
    through_proxy["proxy"] = {
        {"http", {{"url", server.url("")}, {"basicAuth", {{"username", "clerk"}, {"password", "secret"}}}}}};
    const Json head = send(create(through_proxy));
    EXPECT_EQ(head["status"], 404);
    EXPECT_EQ(head["url"], "http://stock.invalid/api/products");

    const ServedRequest served = requests_received().back();
    EXPECT_EQ(served.target, "http://stock.invalid/api/products");
    EXPECT_EQ(served.header("Proxy-Authorization"), "Basic Y2xlcms6c2VjcmV0");
}

// A proxy the page names is one more address its requests go to: the scope judges it as the
// address parser reads it, and the request uses that reading.
TEST_F(HttpFacility, UsesOnlyAProxyTheScopeAdmits) {
    std::atomic<int> proxied = 0;
    testing::LoopbackServer proxy([&](const ServedRequest&, ServedConnection& connection) {
        ++proxied;
        connection.respond(200, "");
    });
    const std::string port = std::to_string(server.port());
    const std::string other = std::to_string(proxy.port());
    context.grants.command_scopes[1].allowed = {{{"url", "http://127.0.0.1:" + port}}, {{"url", "http://stock.invalid"}}};
    const std::pair<std::string, std::string> refused[] = {
        {proxy.url(""), proxy.url("/")},
        {"http://clerk:s3cret@127.0.0.1:" + other, proxy.url("/")},
        {"http://clerk:s3cret@127.0.0.1:99999", "http://127.0.0.1:99999"},
        {"socks5://127.0.0.1:" + other, "socks5://127.0.0.1:" + other},
        {"127.0.0.1:" + other, "127.0.0.1:" + other},
        {"clerk:s3cret@127.0.0.1:" + other, "127.0.0.1:" + other},
        {"http://clerk:s3 cret@[::1", "http://[::1"},
    };
    for (const auto& [named, shown] : refused) {
        SCOPED_TRACE(named);
        Json through_proxy = config("GET", "http://stock.invalid/api/products");
        through_proxy["proxy"] = {{"all", {{"url", named}}}};
        EXPECT_EQ(refusal("fetch_send", {{"rid", create(through_proxy)}}),
                  "url not allowed on the configured scope: " + shown);
    }
    // The scope reads the host before the backslash; so does the request.
    Json spelt = config("GET", "http://stock.invalid/api/products");
    spelt["proxy"] = {{"http", {{"url", "http://127.0.0.1:" + port + "\\@127.0.0.1:" + other}}}};
    EXPECT_EQ(send(create(spelt))["status"], 404);
    EXPECT_EQ(requests_received().back().target, "http://stock.invalid/api/products");
    EXPECT_EQ(proxied, 0);
}

// Through an http proxy the request line carries the whole address as serialised, an empty query
// and all, whether the page or the environment names the proxy; a bypassed host is asked directly.
TEST_F(HttpFacility, SendsTheWholeAddressToAnHttpProxy) {
    testing::ProxyEnvironment environment;
    const std::string url = "http://stock.invalid/api/products?";
    Json named = config("GET", url);
    named["proxy"] = {{"all", {{"url", server.url("")}}}};
    EXPECT_EQ(send(create(named))["status"], 404);
    EXPECT_EQ(requests_received().back().target, url);

    environment.set("http_proxy", server.url(""));
    EXPECT_EQ(send(create(config("GET", url)))["status"], 404);
    EXPECT_EQ(requests_received().back().target, url);

    environment.set("no_proxy", "example.invalid, 127.0.0.0/8");
    EXPECT_EQ(send(create(config("GET", server.url("/echo?"))))["status"], 404);
    EXPECT_EQ(requests_received().back().target, "/echo?");
    Json bypassed = config("GET", server.url("/echo?"));
    bypassed["proxy"] = {{"http", {{"url", "http://127.0.0.1:1"}, {"noProxy", "127.0.0.1"}}}};
    EXPECT_EQ(send(create(bypassed))["status"], 404);
    EXPECT_EQ(requests_received().back().target, "/echo?");
}

// The proxy comes from the environment when the request names none, as the page's never do.
TEST_F(HttpFacility, ReachesAnHttpProxyNamedWithoutAPortOnPort80) {
    std::optional<testing::LoopbackServer> proxy;
    try {
        proxy.emplace([](const ServedRequest& request, ServedConnection& connection) {
            connection.respond(200, request.target);
        }, 80);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "port 80 on the loopback interface is taken or not ours to take";
    }
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    ::setenv("http_proxy", "http://127.0.0.1", 1);
    platform::give_http_proxies_their_port();
    const Json head = send(create(config("GET", "http://stock.invalid/api/products")));
    ::unsetenv("http_proxy");
    ASSERT_EQ(head["status"], 200);
    EXPECT_EQ(read_to_end(head["rid"]), "http://stock.invalid/api/products");
}

TEST_F(HttpFacility, RefusesRequestsItWillNotMake) {
    const std::string url = server.url("/echo");
    Json dangerous = config("GET", url);
    dangerous["danger"] = {{"acceptInvalidCerts", true}, {"acceptInvalidHostnames", false}};
    const std::pair<Json, std::string> cases[] = {
        {config("GE T", url), "invalid HTTP method: GE T"},
        {config("", url), "invalid HTTP method: "},
        {config("GET", "not a url"), "invalid URL not a url: Bad scheme"},
        {config("GET", "ftp://127.0.0.1/file"), "scheme ftp not supported: ftp://127.0.0.1/file"},
        {config("GET", "file:///etc/passwd"), "scheme file not supported: file:///etc/passwd"},
        {config("GET", url, Json::array({{"Bad Name", "x"}})), "invalid header name: Bad Name"},
        {config("GET", url, Json::array({{"X-Split", "a\r\nInjected: yes"}})), "invalid header value for X-Split"},
        {dangerous, "switching off the server certificate checks is not allowed"},
    };
    for (const auto& [client_config, text] : cases) {
        SCOPED_TRACE(client_config.dump());
        EXPECT_EQ(refusal("fetch", {{"clientConfig", client_config}}), text);
    }
    EXPECT_TRUE(requests_received().empty());
}

TEST_F(HttpFacility, RefusesAddressesOutsideTheScope) {
    const std::string url = server.url("/echo");
    // Admitted only through the entry without a scope: no address is allowed.
    RecordedCall& unscoped = start("fetch", {{"clientConfig", config("GET", url)}}, {&plain_entry});
    ASSERT_TRUE(unscoped.error() != nullptr);
    EXPECT_EQ(*unscoped.error(), "url not allowed on the configured scope: " + url);

    context.grants.command_scopes[1].denied = {{{"url", "http://127.0.0.1:*"}}};
    EXPECT_EQ(refusal("fetch", {{"clientConfig", config("GET", url)}}),
              "url not allowed on the configured scope: " + url);
}

TEST_F(HttpFacility, SendsToTheHostTheScopeAdmitted) {
    context.grants.command_scopes[1].allowed = {{{"url", "http://127.0.0.1:*"}}};
    // A backslash ends the authority: the host is 127.0.0.1, not the name after the "@".
    const Json head = send(create(config("GET", server.url("\\@elsewhere.invalid/echo"))));
    ASSERT_TRUE(head.is_object());
    EXPECT_EQ(head["status"], 404);
    const auto served = requests_received();
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served.back().target, "/@elsewhere.invalid/echo");
}

TEST_F(HttpFacility, ReportsUndecodableArgumentsWithTheChannelText) {
    const std::string url = server.url("/echo");
    const auto with = [&](const char* key, Json value) {
        Json changed = config("GET", url);
        changed[key] = std::move(value);
        return Json{{"clientConfig", changed}};
    };
    Json without_method = config("GET", url);
    without_method.erase("method");
    const std::string fetch_text = "invalid args `clientConfig` for command `http.fetch`: ";
    const std::tuple<const char*, Json, std::string> cases[] = {
        {"fetch", Json::object(), fetch_text + "command http.fetch missing required key clientConfig"},
        {"fetch", {{"clientConfig", 5}}, fetch_text + "invalid type: integer `5`, expected a map"},
        {"fetch", {{"clientConfig", without_method}}, fetch_text + "missing field `method`"},
        {"fetch", with("url", 5), fetch_text + "invalid type: integer `5`, expected a string"},
        {"fetch", with("headers", Json::array({{"A"}})), fetch_text + "invalid length 1, expected a tuple of size 2"},
        {"fetch", with("headers", Json::array({{"A", 1}})),
         fetch_text + "invalid type: integer `1`, expected a string"},
        {"fetch", with("data", "text"), fetch_text + "invalid type: string \"text\", expected a sequence"},
        {"fetch", with("data", Json::array({1, 300})), fetch_text + "invalid type: integer `300`, expected u8"},
        {"fetch", with("maxRedirections", -1), fetch_text + "invalid type: integer `-1`, expected u64"},
        {"fetch_send",
         {{"rid", "1"}},
         "invalid args `rid` for command `http.fetch_send`: invalid type: string \"1\", expected u64"},
        {"fetch_read_body", Json::object(),
         "invalid args `rid` for command `http.fetch_read_body`: command http.fetch_read_body missing required key "
         "rid"},
    };
    for (const auto& [operation, args, text] : cases) {
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(refusal(operation, args), text);
    }
}

// libcurl repeats a proxy value it cannot read whole, password and all; no failure text the page
// receives holds a user name or password, from a proxy value or from an address.
TEST_F(HttpFacility, FailureTextsHoldNoCredentials) {
    testing::ProxyEnvironment environment;
    const std::string url = "http://stock.invalid/api/products";
    for (const char* proxy : {"http://clerk:s3cret@127.0.0.1:99999", "http://clerk:s3@cret@127.0.0.1:99999",
                              "http://clerk:s3 cret@127.0.0.1:99999", "clerk:s3cret@127.0.0.1:99999",
                              "http://clerk:s3cret@[::1"}) {
        SCOPED_TRACE(proxy);
        environment.set("http_proxy", proxy);
        const std::string refused = refusal("fetch_send", {{"rid", create(config("GET", url))}});
        EXPECT_TRUE(refused.starts_with("error sending request for url (" + url + "): ")) << refused;
        EXPECT_EQ(refused.find("clerk"), std::string::npos) << refused;
        EXPECT_EQ(refused.find("s3"), std::string::npos) << refused;
    }
    environment.set("http_proxy", "");
    // Nothing listens on port 1 of the loopback interface.
    const std::string refused = refusal("fetch_send", {{"rid", create(config("GET", "http://clerk:s3cret@127.0.0.1:1/x"))}});
    EXPECT_TRUE(refused.starts_with("error sending request for url (http://127.0.0.1:1/x): ")) << refused;
    const std::pair<std::string, std::string> refused_addresses[] = {
        {"ftp://clerk:s3cret@127.0.0.1/x", "scheme ftp not supported: ftp://127.0.0.1/x"},
        {"http://clerk:s3 cret@127.0.0.1:1/x", "invalid URL http://127.0.0.1:1/x: Bad password"},
        {"clerk:s3cret@127.0.0.1:1", "invalid URL 127.0.0.1:1: Unsupported number of slashes following scheme"},
    };
    for (const auto& [address, text] : refused_addresses) {
        EXPECT_EQ(refusal("fetch", {{"clientConfig", config("GET", address)}}), text);
    }
}

TEST_F(HttpFacility, RejectsIdsItDoesNotKnow) {
    const std::uint64_t body = send(create(config("GET", server.url("/echo"))))["rid"];
    const std::uint64_t request = create(config("GET", server.url("/echo")));
    const std::tuple<const char*, std::uint64_t, std::string> cases[] = {
        {"fetch_send", 999999, "unknown request id 999999"},
        {"fetch_cancel", 999999, "unknown request id 999999"},
        {"fetch_read_body", 999999, "unknown response body id 999999"},
        {"fetch_cancel_body", 999999, "unknown response body id 999999"},
        // Request and body ids are not interchangeable.
        {"fetch_send", body, fmt::format("unknown request id {}", body)},
        {"fetch_read_body", request, fmt::format("unknown response body id {}", request)},
    };
    for (const auto& [operation, id, text] : cases) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(refusal(operation, {{"rid", id}}), text);
    }
}

TEST_F(HttpFacility, SendFailsWhenNoAnswerCanBeHad) {
    const std::string closed_url = [] {
        testing::LoopbackServer gone([](const ServedRequest&, ServedConnection&) {});
        return gone.url("/echo");
    }();
    const std::string refused = refusal("fetch_send", {{"rid", create(config("GET", closed_url))}});
    EXPECT_TRUE(refused.starts_with("error sending request for url (" + closed_url + "): ")) << refused;
}

TEST_F(HttpFacility, ChecksServerCertificates) {
    testing::TlsLoopbackServer untrusted;
    const std::string refused = refusal("fetch_send", {{"rid", create(config("GET", untrusted.url()))}});
    EXPECT_TRUE(refused.starts_with("error sending request for url (" + untrusted.url() + "): ")) << refused;
    EXPECT_FALSE(untrusted.last_handshake());
}

}  // namespace
}  // namespace bw
