#pragma once

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "core/escaped_for_log.h"

// Every text the OTA commands hand to the page, built in one place.
namespace bw::ota_updater::texts {

inline constexpr std::string_view unknown_path = "unknown path";
inline constexpr std::string_view invalid_utf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view out_of_memory = "out of memory";
// A NUL would cut the name short at the system's interface, so such a path never reaches it.
inline constexpr std::string_view nul_in_path = "path contains a NUL character";
inline constexpr std::string_view link_leaves_ota_folder = "a link leads out of the OTA cache folder";

inline std::string resolve_failed(std::string_view reason) {
    return fmt::format("Failed to resolve cache dir: {}", reason);
}
inline std::string create_failed(std::string_view reason) {
    return fmt::format("Failed to create OTA dir: {}", reason);
}
inline std::string read_failed(std::string_view reason) { return fmt::format("Failed to read: {}", reason); }
inline std::string save_failed(std::string_view reason) { return fmt::format("Failed to save: {}", reason); }

inline std::string outside_ota_folder(std::string_view path) {
    return fmt::format("path is outside the OTA cache folder: {}", path);
}
inline std::string ota_folder_unknown(std::string_view path) {
    return fmt::format("path refused, the OTA cache folder is unknown: {}", path);
}

// The diagnostic lines: what fills them is escaped, so that a value can never end its line.
inline std::string cache_dir_line(std::string_view path) {
    return fmt::format("[ota] cache_dir = {}\n", escaped_for_log(path));
}
inline std::string fetch_text_line(std::string_view url) {
    return fmt::format("[ota] fetch_text url={}\n", escaped_for_log(url));
}
inline std::string download_line(std::string_view url, std::string_view dest) {
    return fmt::format("[ota] download url={} dest={}\n", escaped_for_log(url), escaped_for_log(dest));
}

// The OTA HTTP client's failures: a kind, and the address when the failure concerns one.
inline constexpr std::string_view builder_error = "builder error";
inline constexpr std::string_view sending_request_error = "error sending request";
inline constexpr std::string_view following_redirect_error = "error following redirect";
inline constexpr std::string_view decoding_body_error = "error decoding response body";
// A bound on waiting as the texts name it: "30 s", or "250 ms" when not in whole seconds.
inline std::string wait_text(std::chrono::milliseconds wait) {
    return wait.count() % 1000 == 0 ? fmt::format("{} s", wait.count() / 1000) : fmt::format("{} ms", wait.count());
}
// No connection within the bound: nothing answered, or a proxy or a TLS handshake never finished.
inline std::string not_connected(std::chrono::milliseconds bound) {
    return fmt::format("operation timed out (no connection within {})", wait_text(bound));
}
// A server that took the request and then sent nothing for this long.
inline std::string stalled(std::chrono::milliseconds bound) {
    return fmt::format("operation timed out (no data for {})", wait_text(bound));
}
// Nobody is left to take the answer.
inline constexpr std::string_view page_replaced = "the page that made the request was replaced";
inline std::string for_url(std::string_view kind, std::string_view address) {
    return fmt::format("{} for url ({})", kind, address);
}

inline constexpr std::string_view unknown_status_code = "<unknown status code>";
inline std::string http_status_failed(long status, std::string_view reason) {
    return fmt::format("HTTP {} {}", status, reason);
}

}  // namespace bw::ota_updater::texts
