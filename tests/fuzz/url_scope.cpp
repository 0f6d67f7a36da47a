// Input: an allowed pattern, a newline, a denied pattern (empty for none), a newline, then the
// address. Whatever the scope admits must be a valid address whose serialised form, the one a
// request would go to, the scope admits as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url_scope.h"
#include "url/url.h"

namespace {

std::string_view take_line(std::string_view& text) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::vector<bw::Json> pattern_values(std::string_view line) {
    if (line.empty()) return {};
    return {bw::Json{{"url", std::string(line)}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto allowed = take_line(rest);
    const auto denied = take_line(rest);
    const bw::ScopeValues values{pattern_values(allowed), pattern_values(denied)};
    const bw::UrlScope scope(values);
    if (!scope.admits(rest)) return 0;
    const auto url = bw::Url::parse(rest);
    if (!url || !scope.admits(url->href())) std::abort();
    return 0;
}
