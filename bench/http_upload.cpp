// Upload throughput of the HTTP facility: a 20 MB body sent to a loopback server, from the create
// step to the end of the answer's body, as the page's fetch over the host does it. Prints the
// median of five runs for each form in which a body can reach the facility. Then the time of a
// small request by method: a GET goes out on the connection kept alive from the one before, a
// POST always on a new one, so that it is never sent twice; the difference is what that costs.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "facilities/http/http_facility.h"
#include "loopback_server.h"

namespace {

using namespace bw;

constexpr std::size_t body_size = 20 * 1000 * 1000;
constexpr int runs = 5;

class Bench {
public:
    Bench() {
        context_.grants.command_scopes[1].allowed = {{{"url", "http://*:*"}}};
        scoped_entry_.scope_key = 1;
        if (!facility_->initialise(context_)) throw std::runtime_error("the facility did not start");
    }

    // One request from create to the end of the body; the seconds it took.
    double upload(const Json& data, std::string_view method = "POST") {
        Json args = {{"clientConfig",
                      {{"method", method},
                       {"url", server_.url("/upload")},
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

// The median time of a small request, in microseconds.
double median_request_us(Bench& bench, std::string_view method, const Json& data) {
    constexpr int requests = 400;
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) times.push_back(bench.upload(data, method) * 1e6);
    std::sort(times.begin(), times.end());
    return times[requests / 2];
}

}  // namespace

int main() {
    Bytes body(body_size);
    for (std::size_t i = 0; i < body_size; ++i) body[i] = static_cast<std::uint8_t>(i * 31 % 251);

    Bench bench;
    fmt::print("HTTP facility upload, {} MB to a loopback server, median of {} runs\n", body_size / 1000000, runs);
    fmt::print("  raw binary body:  {:8.1f} MB/s\n", median_mb_per_s(bench, Json::binary(body)));
    fmt::print("  byte-list body:   {:8.1f} MB/s\n", median_mb_per_s(bench, Json(body)));

    const Json small = Json::binary(Bytes(200, 'x'));
    fmt::print("Small request to a loopback server, create to end of body, median of 400\n");
    fmt::print("  GET, kept-alive connection:  {:8.0f} us\n", median_request_us(bench, "GET", nullptr));
    fmt::print("  PUT, kept-alive connection:  {:8.0f} us\n", median_request_us(bench, "PUT", small));
    fmt::print("  POST, new connection:        {:8.0f} us\n", median_request_us(bench, "POST", small));
    return 0;
}
