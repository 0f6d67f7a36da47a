// Any bytes as an address, alone and against two bases. A parsed address's serialisation must
// parse again to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

void check_serialisation_is_stable(const std::optional<bw::Url>& url) {
    if (!url) return;
    const auto href = url->href();
    const auto again = bw::Url::parse(href);
    if (!again || again->href() != href) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto web_base = bw::Url::parse("https://user:pw@example.com:8443/a/b?q#f");
    static const auto file_base = bw::Url::parse("file:///C:/dir/file");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_serialisation_is_stable(bw::Url::parse(input));
    check_serialisation_is_stable(bw::Url::parse(input, &*web_base));
    check_serialisation_is_stable(bw::Url::parse(input, &*file_base));
    return 0;
}
