// Input: a form byte, then a context text, a 0 byte, a password, a 0 byte and the text after it.
// The password is written into an address as "user:<password>@", in a form the byte chooses: an
// address alone, or one inside a text in single or double quotes or bare. Whatever the context,
// no byte of the password survives: redact_credentials for the text, address_without_credentials
// for the address alone. The password's own bytes are all at or above 0x80 but for the separators
// that may end a word or an authority (" ", "/", "?", "#", "\", ":", "@"), and the context has no
// such byte, so any such byte in the result is the password's. What the structure cannot tell is
// left out: quotes in a quoted password, spaces in a bare one, "@" in an address alone (a
// password "a@b/c" is user "a" at host "b" to a URL parser), and a password that begins with "//"
// (tabs not counting) after a bare user name ("user://…" is a scheme and an authority to every
// parser).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/redact_credentials.h"
#include "url/address_without_credentials.h"

namespace {

enum class Form { alone, single_quoted, double_quoted, bare };

std::string_view take_part(std::string_view& rest) {
    const auto end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return part;
}

std::string context_of(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) kept += c;
    }
    return kept;
}

std::string password_of(std::string_view text, Form form) {
    std::string allowed = "/?#\\:";
    if (form != Form::alone) allowed += '@';
    if (form != Form::bare) allowed += " \t";
    std::string password;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A lone continuation byte: no host or scheme of a URL can be made of it.
        password += allowed.find(c) != std::string::npos ? c : static_cast<char>(0x80 | (byte & 0x3F));
    }
    return password;
}

constexpr const char* schemes[] = {"", "http://", "https:", "https:/", "http:\\\\", "socks5://", "foo:"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto form = static_cast<Form>(data[0] % 4);
    const char* scheme = schemes[(data[0] / 4) % std::size(schemes)];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string before = context_of(take_part(rest));
    const std::string password = password_of(take_part(rest), form);
    const std::string after = context_of(rest);

    std::string shown;
    if (form == Form::alone) {
        std::string untabbed = password;
        std::erase(untabbed, '\t');
        if (*scheme == '\0' && untabbed.starts_with("//")) return 0;
        shown = bw::address_without_credentials(scheme + ("user:" + password) + "@" + after);
    } else {
        // Inside a text the address begins a word; libcurl writes a scheme with "://" or none.
        const std::string address =
            (std::string_view(scheme).ends_with("://") ? scheme : "") + ("user:" + password) + "@host";
        const std::string quote = form == Form::single_quoted ? "'" : form == Form::double_quoted ? "\"" : "";
        shown = bw::redact_credentials(before + " " + quote + address + quote + after);
    }
    for (const char c : shown) {
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    }
    return 0;
}
