// Any body under any known charset label decodes to valid UTF-8 without crashing. The first
// byte picks the label, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ota_updater/ota_encoding_labels.h"
#include "ota_updater/ota_text_decoding.h"
#include "ota_updater/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const auto labels = bw::ota_updater::encoding_labels();
    const std::string_view label = labels[data[0] % labels.size()];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = bw::ota_updater::decode_body("text/plain; charset=" + std::string(label), body);
    if (!bw::ota_updater::is_valid_utf8(text)) std::abort();
    return 0;
}
