/*
 * Reports fatal failures while the application context is built, and checks that a configured
 * address has a scheme and a host before it is used.
 */
#include "lib/context_creation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "lib/fatal.h"

namespace bw {

void abort_context_creation(std::string_view what, std::string_view message) {
    std::fprintf(stderr, "thread '%s' failed at creating the %.*s: %.*s\n", context_thread_name,
                 static_cast<int>(what.size()), what.data(), static_cast<int>(message.size()), message.data());
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::fflush(stderr);
    // _Exit skips exit handlers and the destructors of statics, so nothing half built is torn
    // down.
    std::_Exit(fatal_exit_code);
}

Result<std::string> checked_url(std::string_view text) {
    // scheme "://" authority, which is all a configured address needs to be usable.
    const auto separator = text.find("://");
    const auto is_scheme_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    const bool scheme_ok = separator != std::string_view::npos && separator > 0 &&
                           std::isalpha(static_cast<unsigned char>(text[0])) &&
                           std::all_of(text.begin(), text.begin() + static_cast<long>(separator), is_scheme_char);
    if (!scheme_ok) return fail("relative URL without a base");
    const std::string_view rest = text.substr(separator + 3);
    if (rest.empty() || rest.front() == '/' || rest.find_first_of(" \t\r\n") != std::string_view::npos) {
        return fail("empty host");
    }
    return std::string(text);
}

}  // namespace bw
