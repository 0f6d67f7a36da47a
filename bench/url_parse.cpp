// Time to parse and serialise one address: our parser beside libcurl's URL API, over the absolute
// addresses of the URL Standard's conformance data. Prints the median over the rounds of the mean
// time per address in each round.
#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

constexpr int rounds = 51;
constexpr double target_ratio = 2.0;

std::vector<std::string> absolute_inputs() {
    std::ifstream in(BW_WPT_URL_FIXTURES "/urltestdata.json");
    std::vector<std::string> inputs;
    for (const auto& test : nlohmann::json::parse(in)) {
        if (test.is_object() && test["base"].is_null()) inputs.push_back(test["input"].get<std::string>());
    }
    return inputs;
}

// Parses and serialises every input once; the mean nanoseconds per input and how many parsed.
template <class ParseAndSerialise>
double median_ns_per_url(const std::vector<std::string>& inputs, ParseAndSerialise parse_and_serialise,
                         std::size_t& parsed) {
    std::vector<double> per_url;
    for (int round = 0; round < rounds; ++round) {
        parsed = 0;
        const auto started = std::chrono::steady_clock::now();
        for (const auto& input : inputs) parsed += parse_and_serialise(input) ? 1 : 0;
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - started;
        per_url.push_back(took.count() / static_cast<double>(inputs.size()));
    }
    std::nth_element(per_url.begin(), per_url.begin() + rounds / 2, per_url.end());
    return per_url[rounds / 2];
}

bool ours(const std::string& input) {
    const auto url = bw::Url::parse(input);
    return url && !url->href().empty();
}

bool curl(const std::string& input) {
    CURLU* url = curl_url();
    char* href = nullptr;
    const bool parsed = curl_url_set(url, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                        curl_url_get(url, CURLUPART_URL, &href, 0) == CURLUE_OK;
    curl_free(href);
    curl_url_cleanup(url);
    return parsed;
}

}  // namespace

int main() {
    const auto inputs = absolute_inputs();
    std::size_t ours_parsed = 0;
    std::size_t curl_parsed = 0;
    const double ours_ns = median_ns_per_url(inputs, ours, ours_parsed);
    const double curl_ns = median_ns_per_url(inputs, curl, curl_parsed);
    const double ratio = ours_ns / curl_ns;
    fmt::print("URL parse and serialise, {} absolute addresses, median of {} rounds\n", inputs.size(), rounds);
    fmt::print("  ours:      {:8.0f} ns per address ({} parsed)\n", ours_ns, ours_parsed);
    fmt::print("  curl_url:  {:8.0f} ns per address ({} parsed)\n", curl_ns, curl_parsed);
    fmt::print("  ratio:     {:8.2f} (target at most {:.1f}: {})\n", ratio, target_ratio,
               ratio <= target_ratio ? "met" : "missed");
}
