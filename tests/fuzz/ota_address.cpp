// Any bytes as the address of an OTA call. The text written to the log must never carry the
// user name or password that the address is read with, and a parsed address's texts never do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ota_updater/ota_address.h"
#include "url/address_without_credentials.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto url = bw::Url::parse(input);
    if (!url || !url->has_credentials()) return 0;

    const auto logged = bw::Url::parse(bw::address_without_credentials(input));
    if (logged && logged->has_credentials()) std::abort();
    if (const auto address = bw::ota_updater::parse_address(input)) {
        for (const auto* text : {&address->url, &address->wire}) {
            const auto again = bw::Url::parse(*text);
            if (!again || again->has_credentials()) std::abort();
        }
    }
    return 0;
}
