// Upload throughput of the HTTP facility: a 20 MB body sent to a loopback server, from the create
// step to the end of the answer's body, as the page's fetch over the host does it. Prints the
// median of five runs for each form in which a body can reach the facility. Then the time of a
// small request by method, the methods in turn: over plain HTTP and over TLS to loopback, and over
// TLS through a relay that delays each direction as a network would. A GET may go out on the
// connection kept alive from the request before; a POST must never be sent twice, and what that
// rule costs shows as its time beside the GET's.
#include <fmt/format.h>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "delaying_relay.h"
#include "facilities/http/http_facility.h"
#include "lib/tls_settings.h"
#include "loopback_server.h"
#include "tls_terminator.h"

namespace {

using namespace bw;

constexpr std::size_t body_size = 20 * 1000 * 1000;
constexpr int runs = 5;

class Bench {
public:
    Bench() {
        context_.grants.command_scopes[1].allowed = {{{"url", "http://*:*"}}, {{"url", "https://*:*"}}};
        scoped_entry_.scope_key = 1;
        if (!facility_->initialise(context_)) throw std::runtime_error("the facility did not start");
    }

    std::uint16_t server_port() const { return server_.port(); }
    std::string url(std::string_view path) const { return server_.url(path); }

    // One request from create to the end of the body; the seconds it took.
    double upload(const Json& data) { return request(server_.url("/upload"), data, "POST"); }

    double request(const std::string& url, const Json& data, std::string_view method) {
        Json args = {{"clientConfig",
                      {{"method", method},
                       {"url", url},
                       {"headers", Json::array({{"Content-Type", "application/octet-stream"}})},
                       {"data", data}}}};
        const auto started = std::chrono::steady_clock::now();
        const std::uint64_t request = json(call("fetch", std::move(args))).get<std::uint64_t>();
        const Json head = json(call("fetch_send", {{"rid", request}}));
        if (head["status"] != 200) throw std::runtime_error("the server refused the upload");
        std::string answer;
        for (;;) {
            const Bytes piece = std::get<Bytes>(call("fetch_read_body", {{"rid", head["rid"]}}));
            if (piece == Bytes{1}) break;
            answer.append(piece.begin(), piece.end() - 1);
        }
        const std::size_t sent = data.is_null() ? 0 : data.is_binary() ? data.get_binary().size() : data.size();
        if (answer != std::to_string(sent)) throw std::runtime_error("the server got a different body");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

private:
    ipc::Answer call(std::string_view operation, Json args) {
        auto answered = std::make_shared<std::promise<ipc::Answer>>();
        auto answer = answered->get_future();
        ipc::CommandCall command;
        command.name = fmt::format("http.{}", operation);
        command.payload = std::move(args);
        command.reply = ipc::Reply([answered](ipc::Answer given) { answered->set_value(std::move(given)); });
        command.grants = {&scoped_entry_};
        facility_->handle(operation, command);
        return answer.get();
    }

    static const Json& json(const ipc::Answer& answer) {
        if (const auto* rejected = std::get_if<ipc::ErrorText>(&answer)) throw std::runtime_error(rejected->text);
        return std::get<Json>(answer);
    }

    testing::LoopbackServer server_{[](const testing::ServedRequest& request, testing::ServedConnection& connection) {
        connection.respond_keeping_open(200, std::to_string(request.body.size()));
    }};
    AppContext context_{};
    ipc::GrantEntry scoped_entry_;
    std::unique_ptr<Facility> facility_ = make_http_facility();
};

double median_mb_per_s(Bench& bench, const Json& data) {
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) rates.push_back(static_cast<double>(body_size) / 1e6 / bench.upload(data));
    std::sort(rates.begin(), rates.end());
    return rates[runs / 2];
}

// The median time of a small request of each method, in microseconds: `rounds` rounds of one
// request of each method in turn.
std::map<std::string, double> median_request_us(Bench& bench, const std::string& url,
                                                const std::vector<std::string>& methods, int rounds) {
    const Json small = Json::binary(Bytes(200, 'x'));
    std::map<std::string, std::vector<double>> times;
    for (int i = 0; i < rounds; ++i) {
        for (const std::string& method : methods) {
            times[method].push_back(bench.request(url, method == "GET" ? Json() : small, method) * 1e6);
        }
    }
    std::map<std::string, double> medians;
    for (auto& [method, taken] : times) {
        std::sort(taken.begin(), taken.end());
        medians[method] = taken[taken.size() / 2];
    }
    return medians;
}

void print_request_times(std::string_view label, const std::map<std::string, double>& medians) {
    fmt::print("  {:<28}", label);
    for (const auto& [method, time] : medians) fmt::print(" {} {:7.0f} us ", method, time);
    fmt::print("  POST/GET {:.2f}\n", medians.at("POST") / medians.at("GET"));
}

}  // namespace

int main() {
    Bytes body(body_size);
    for (std::size_t i = 0; i < body_size; ++i) body[i] = static_cast<std::uint8_t>(i * 31 % 251);

    Bench bench;
    fmt::print("HTTP facility upload, {} MB to a loopback server, median of {} runs\n", body_size / 1000000, runs);
    fmt::print("  raw binary body:  {:8.1f} MB/s\n", median_mb_per_s(bench, Json::binary(body)));
    fmt::print("  byte-list body:   {:8.1f} MB/s\n", median_mb_per_s(bench, Json(body)));

    // The same server behind TLS, and behind TLS and a network of 10 ms round trip; the client
    // trusts the front's certificate as one of its own roots.
    bw::bench::TlsTerminator tls(bench.server_port());
    X509_STORE_add_cert(builtin_root_store(), tls.certificate());
    constexpr std::chrono::milliseconds one_way(5);
    bw::bench::DelayingRelay network(tls.port(), one_way);
    const auto https_url = [](std::uint16_t port) { return fmt::format("https://127.0.0.1:{}/small", port); };

    constexpr int rounds = 400;
    constexpr int delayed_rounds = 100;
    fmt::print("Small request, create to end of body, the methods in turn; median of {} rounds\n", rounds);
    print_request_times("loopback, http:", median_request_us(bench, bench.url("/small"), {"GET", "PUT", "POST"}, rounds));
    print_request_times("loopback, https:", median_request_us(bench, https_url(tls.port()), {"GET", "POST"}, rounds));
    fmt::print("The same over https through a relay that delays each direction by {} ms; median of {} rounds\n",
               one_way.count(), delayed_rounds);
    print_request_times("10 ms round trip, https:",
                        median_request_us(bench, https_url(network.port()), {"GET", "POST"}, delayed_rounds));
    return 0;
}
