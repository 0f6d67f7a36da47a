// Any bytes as a package's signature file, checked against a fixed key and package. A file may
// verify only when each Base64 line it was read from is Base64 through and through: a byte that
// the decoder would take for another must never let a signature through.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "facilities/updater/minisign.h"

namespace {

// The public-key file (Base64) of the key the seed corpus was signed with; the package is "package".
constexpr std::string_view public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkKUldRQkFnTUVCUVlIQ09RRENaalAxYTBYSThGcCtWYXFDNTY0WVp0WmtyMW"
    "hMQ3IwS092SG40M3cK";
constexpr std::string_view package = "package";

std::string to_base64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating zero
    return text;
}

bool is_base64(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

// Line `index` of the file, without its "\n".
std::string_view line_of(std::string_view file, int index) {
    for (; index > 0; --index) {
        const std::size_t end = file.find('\n');
        if (end == std::string_view::npos) return {};
        file.remove_prefix(end + 1);
    }
    return file.substr(0, file.find('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const auto verified = bw::verify_minisign(
        std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()), to_base64(file), public_key);
    if (verified && !(is_base64(line_of(file, 1)) && is_base64(line_of(file, 3)))) std::abort();
    return 0;
}
