/*
 * Turns address text into a Url in two passes: preprocess trims and cleans the text and repairs
 * invalid UTF-8 through ICU, then UrlParser walks the bytes with a state machine that writes
 * straight into its Url. Each step reads the current byte c_, may move pointer_ back (so the next
 * loop increment revisits the same byte) or forward past bytes, and picks the next state. A step
 * returning false ends the parse with nullopt. Multi-byte pieces such as a scheme, userinfo, host
 * or path segment gather in buffer_ until a delimiter decides what they were. An optional base
 * supplies what a relative reference leaves out.
 */
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace bw {
namespace {

using url::EncodeSet;

// Both take int so that the eof value -1 is simply not a letter or digit.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Matched on the already percent-encoded segment, and case-insensitively, so "%2E" counts as a dot
// too.
bool is_single_dot(std::string_view segment) { return segment == "." || equal_ignoring_ascii_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
    return segment == ".." || equal_ignoring_ascii_case(segment, ".%2e") ||
           equal_ignoring_ascii_case(segment, "%2e.") || equal_ignoring_ascii_case(segment, "%2e%2e");
}

// "|" is accepted as well as ":", so both "C:" and "C|" match.
bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// For example, "C:", "C:/x" and "C|#f" match, but "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    const char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere, and bytes that
// are not UTF-8 become U+FFFD, so that the parser below sees clean UTF-8.
std::string preprocess(std::string_view input) {
    // The unsigned cast keeps bytes from 0x80 up from counting as controls, so only C0 controls
    // and space are trimmed.
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(input.size());
    bool ascii = true;
    for (const char c : input) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        cleaned += c;
    }
    // All-ASCII text is already valid UTF-8. The size limit keeps every length passed to ICU
    // within int32_t.
    if (ascii || cleaned.size() > INT32_MAX / 2) return cleaned;

    // UTF-16 never needs more units than the UTF-8 has bytes, even with a U+FFFD per bad sequence,
    // so this buffer is large enough.
    std::vector<UChar> utf16(cleaned.size());
    int32_t utf16_length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, cleaned.data(),
                         static_cast<int32_t>(cleaned.size()), 0xFFFD, &substitutions, &status);
    // No substitutions means the bytes were valid UTF-8, so the text is returned as it stands.
    if (U_FAILURE(status) || substitutions == 0) return cleaned;
    // Each UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair's two units make 4), so units
    // times 3 is enough.
    std::string repaired(static_cast<std::size_t>(utf16_length) * 3, '\0');
    int32_t repaired_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(repaired.data(), static_cast<int32_t>(repaired.size()), &repaired_length, utf16.data(), utf16_length,
                &status);
    // If the conversion back fails, the result is empty text.
    repaired.resize(U_SUCCESS(status) ? static_cast<std::size_t>(repaired_length) : 0);
    return repaired;
}

}  // namespace

// The basic URL parser's state machine, one step per input byte. Every character the states
// look at is ASCII, so working on UTF-8 bytes gives what working on code points would.
class UrlParser {
public:
    UrlParser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

    // c_ becomes eof once pointer_ passes the end, and the eof step still runs, so each state can
    // finish its pending buffer.
    std::optional<Url> run() {
        for (;; ++pointer_) {
            c_ = pointer_ < static_cast<std::ptrdiff_t>(input_.size())
                     ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                     : eof;
            if (!step()) return std::nullopt;
            // A state that backs up at eof puts pointer_ below the size, so the loop runs once
            // more and the next state also sees eof.
            if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
        }
        return std::move(url_);
    }

private:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };
    // Lies outside 0 to 255, so it never equals a real byte.
    static constexpr int eof = -1;

    // The bytes after the current one; empty when the current byte is the last or at eof.
    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(pointer_ + 1);
        return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view{};
    }
    // Includes the current byte; clamped to empty at eof.
    std::string_view from_pointer() const {
        return std::string_view(input_).substr(std::min(static_cast<std::size_t>(pointer_), input_.size()));
    }
    // Backslash is a separator only for special schemes.
    bool is_slash() const { return c_ == '/' || (special_ && c_ == '\\'); }
    bool ends_component() const { return c_ == eof || c_ == '?' || c_ == '#' || is_slash(); }
    void back_up() { --pointer_; }

    // special_ is cached each time the scheme changes, because is_slash and the query encode set
    // read it on every byte.
    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = url_.is_special();
    }

    // Authority only; callers copy the path and query themselves when they need them.
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    // Drops the last segment by cutting at the final "/", so "/a/b" becomes "/a" and an empty path
    // stays empty. For file, a path that is only a drive letter ("/C:") is kept, so ".." never
    // climbs above the drive.
    void shorten_path() {
        auto& path = url_.path_;
        const auto last = path.rfind('/');
        if (last == std::string::npos) return;
        if (url_.scheme_ == "file" && last == 0 &&
            is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
            return;
        }
        path.resize(last);
    }

    void append_segment(std::string_view segment) {
        url_.path_ += '/';
        url_.path_ += segment;
    }

    // Set to "" first, so a bare "?" or "#" yields an empty part rather than nullopt.
    void start_query() {
        url_.query_ = "";
        state_ = State::Query;
    }
    void start_fragment() {
        url_.fragment_ = "";
        state_ = State::Fragment;
    }

    bool step() {
        switch (state_) {
            case State::SchemeStart:
                if (is_alpha(c_)) {
                    // Schemes are lower-cased as they are gathered, so "HTTP:" gives "http".
                    buffer_ += ascii_lower(static_cast<char>(c_));
                    state_ = State::Scheme;
                } else {
                    state_ = State::NoScheme;
                    back_up();
                }
                return true;

            case State::Scheme:
                if (is_alpha(c_) || is_digit(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
                    buffer_ += ascii_lower(static_cast<char>(c_));
                } else if (c_ == ':') {
                    set_scheme(std::move(buffer_));
                    buffer_.clear();
                    if (url_.scheme_ == "file") {
                        state_ = State::File;
                    } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
                        state_ = State::SpecialRelativeOrAuthority;
                    } else if (special_) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (!remaining().empty() && remaining().front() == '/') {
                        state_ = State::PathOrAuthority;
                        ++pointer_;
                    } else {
                        // Anything else, such as "mailto:x", is an opaque path.
                        url_.opaque_path_ = true;
                        state_ = State::OpaquePath;
                    }
                } else {
                    // No scheme after all: start over from the first byte.
                    buffer_.clear();
                    state_ = State::NoScheme;
                    // Set to -1 so the loop's increment restarts at byte 0. This branch is also
                    // reached at eof, so "abc" with no colon is reread as a scheme-less reference.
                    pointer_ = -1;
                }
                return true;

            case State::NoScheme:
                // Without a base, or with an opaque base and input other than a fragment, there is
                // nothing to resolve against. "#x" against an opaque base keeps its path and query
                // and takes the new fragment.
                if (base_ == nullptr || (base_->opaque_path_ && c_ != '#')) return false;
                if (base_->opaque_path_) {
                    set_scheme(base_->scheme_);
                    url_.path_ = base_->path_;
                    url_.opaque_path_ = true;
                    url_.query_ = base_->query_;
                    start_fragment();
                } else {
                    // back_up so File or Relative reads the same byte again.
                    state_ = base_->scheme_ == "file" ? State::File : State::Relative;
                    back_up();
                }
                return true;

            case State::SpecialRelativeOrAuthority:
                // "//" after the scheme starts an authority; pointer_ skips the second slash.
                if (c_ == '/' && remaining().substr(0, 1) == "/") {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer_;
                } else {
                    state_ = State::Relative;
                    back_up();
                }
                return true;

            case State::PathOrAuthority:
                if (c_ == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    back_up();
                }
                return true;

            case State::Relative:
                set_scheme(base_->scheme_);
                if (is_slash()) {
                    state_ = State::RelativeSlash;
                    return true;
                }
                copy_authority_from_base();
                url_.path_ = base_->path_;
                url_.query_ = base_->query_;
                if (c_ == '?') {
                    start_query();
                } else if (c_ == '#') {
                    start_fragment();
                } else if (c_ != eof) {
                    url_.query_.reset();
                    shorten_path();
                    state_ = State::Path;
                    back_up();
                }
                return true;

            case State::RelativeSlash:
                // A second slash starts a new authority, as in "//x/y". A lone slash keeps the
                // base's host and starts an absolute path, as in "/y".
                if (special_ && (c_ == '/' || c_ == '\\')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                } else if (c_ == '/') {
                    state_ = State::Authority;
                } else {
                    copy_authority_from_base();
                    state_ = State::Path;
                    back_up();
                }
                return true;

            case State::SpecialAuthoritySlashes:
                // Whether or not "//" follows, the next state skips any run of slashes.
                state_ = State::SpecialAuthorityIgnoreSlashes;
                if (c_ == '/' && remaining().substr(0, 1) == "/") {
                    ++pointer_;
                } else {
                    back_up();
                }
                return true;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c_ != '/' && c_ != '\\') {
                    state_ = State::Authority;
                    back_up();
                }
                return true;

            case State::Authority: return authority();
            case State::Host: return host();
            case State::Port: return port();
            case State::File: file(); return true;

            case State::FileSlash:
                if (c_ == '/' || c_ == '\\') {
                    state_ = State::FileHost;
                    return true;
                }
                if (base_ != nullptr && base_->scheme_ == "file") {
                    url_.host_ = base_->host_;
                    const std::string_view base_path = base_->path_;
                    const std::string_view first =
                        base_path.empty() ? base_path : base_path.substr(1, base_path.find('/', 1) - 1);
                    if (!starts_with_windows_drive_letter(from_pointer()) &&
                        is_normalized_windows_drive_letter(first)) {
                        append_segment(first);
                    }
                }
                state_ = State::Path;
                back_up();
                return true;

            case State::FileHost: return file_host();

            case State::PathStart:
                if (special_) {
                    state_ = State::Path;
                    if (c_ != '/' && c_ != '\\') back_up();
                } else if (c_ == '?') {
                    start_query();
                } else if (c_ == '#') {
                    start_fragment();
                } else if (c_ != eof) {
                    state_ = State::Path;
                    if (c_ != '/') back_up();
                }
                return true;

            case State::Path: path(); return true;

            case State::OpaquePath:
                if (c_ == '?') {
                    start_query();
                } else if (c_ == '#') {
                    start_fragment();
                } else if (c_ == ' ' && !remaining().empty() && (remaining()[0] == '?' || remaining()[0] == '#')) {
                    // A space before the query or fragment is kept visible.
                    url_.path_ += "%20";
                } else if (c_ != eof) {
                    url::append_encoded(url_.path_, static_cast<unsigned char>(c_), EncodeSet::C0Control);
                }
                return true;

            case State::Query:
                if (c_ == '#') {
                    start_fragment();
                } else if (c_ != eof) {
                    // Special schemes also escape "'" in the query.
                    url::append_encoded(*url_.query_, static_cast<unsigned char>(c_),
                                        special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
                }
                return true;

            case State::Fragment:
                if (c_ != eof) {
                    // "#" is not in the fragment set, so "a#b#c" keeps the fragment "b#c".
                    url::append_encoded(*url_.fragment_, static_cast<unsigned char>(c_), EncodeSet::Fragment);
                }
                return true;
        }
        // Reached only for a state value outside the enum.
        return false;
    }

    bool authority() {
        if (c_ == '@') {
            // A later "@" shows the earlier one was part of the userinfo: "a@b@h" gives username
            // "a%40b". The "%" passes through because it is not in the userinfo set.
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (const char ch : buffer_) {
                // Only the first ":" splits the name from the password; later ones are escaped, so
                // "u:p:q" gives password "p%3Aq".
                if (ch == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                url::append_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                                    static_cast<unsigned char>(ch), EncodeSet::Userinfo);
            }
            buffer_.clear();
        } else if (ends_component()) {
            if (at_sign_seen_ && buffer_.empty()) return false;
            // Steps back over the buffered bytes and the delimiter, so the host state rereads them
            // from the start.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::Host;
        } else {
            buffer_ += static_cast<char>(c_);
        }
        return true;
    }

    bool host() {
        // Colons between "[" and "]" belong to an IPv6 address and do not start a port.
        if (c_ == ':' && !inside_brackets_) {
            if (buffer_.empty()) return false;
            if (!take_host()) return false;
            state_ = State::Port;
        } else if (ends_component()) {
            back_up();
            // Special schemes need a host. Non-special ones pass even empty text to parse_host.
            if (special_ && buffer_.empty()) return false;
            if (!take_host()) return false;
            state_ = State::PathStart;
        } else {
            if (c_ == '[') inside_brackets_ = true;
            if (c_ == ']') inside_brackets_ = false;
            buffer_ += static_cast<char>(c_);
        }
        return true;
    }

    bool take_host() {
        url_.host_ = url::parse_host(buffer_, !special_);
        buffer_.clear();
        return url_.host_.has_value();
    }

    bool port() {
        if (is_digit(c_)) {
            // The bound is checked after every digit, so the value stops at 65535 long before
            // unsigned overflow; "70000" fails at its fifth digit.
            port_value_ = port_value_ * 10 + static_cast<unsigned>(c_ - '0');
            if (port_value_ > 65535) return false;
            port_digits_ = true;
            return true;
        }
        // A non-digit inside the port, as in "h:8a", fails.
        if (!ends_component()) return false;
        // A bare ":" with no digits leaves the port absent.
        if (port_digits_) {
            const auto value = static_cast<std::uint16_t>(port_value_);
            if (Url::default_port(url_.scheme_) == value) {
                url_.port_.reset();
            } else {
                url_.port_ = value;
            }
        }
        state_ = State::PathStart;
        back_up();
        return true;
    }

    void file() {
        set_scheme("file");
        url_.host_ = "";
        if (c_ == '/' || c_ == '\\') {
            state_ = State::FileSlash;
            return;
        }
        // Without a file base, the rest is read as a path from this byte.
        if (base_ == nullptr || base_->scheme_ != "file") {
            state_ = State::Path;
            back_up();
            return;
        }
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c_ == '?') {
            start_query();
        } else if (c_ == '#') {
            start_fragment();
        } else if (c_ != eof) {
            url_.query_.reset();
            if (starts_with_windows_drive_letter(from_pointer())) {
                url_.path_.clear();
            } else {
                shorten_path();
            }
            state_ = State::Path;
            back_up();
        }
    }

    bool file_host() {
        if (!(c_ == eof || c_ == '/' || c_ == '\\' || c_ == '?' || c_ == '#')) {
            buffer_ += static_cast<char>(c_);
            return true;
        }
        back_up();
        if (is_windows_drive_letter(buffer_)) {
            // Kept in the buffer: the path state takes it as the first segment.
            state_ = State::Path;
        } else if (buffer_.empty()) {
            url_.host_ = "";
            state_ = State::PathStart;
        } else {
            if (!take_host()) return false;
            if (url_.host_ == "localhost") url_.host_ = "";
            state_ = State::PathStart;
        }
        return true;
    }

    void path() {
        if (!ends_component()) {
            // Bytes other than delimiters are escaped into the segment buffer, so dot checks see
            // forms such as "%2e".
            url::append_encoded(buffer_, static_cast<unsigned char>(c_), EncodeSet::Path);
            return;
        }
        // Remembered because a ".." or "." with no slash after it leaves an empty last segment:
        // "/a/b/.." becomes "/a/", while "/a/b/../c" becomes "/a/c" and "/a/./b" becomes "/a/b".
        const bool slash = is_slash();
        if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) append_segment("");
        } else if (is_single_dot(buffer_)) {
            if (!slash) append_segment("");
        } else {
            // Only the first segment of a file path is normalised, so "C|" is stored as "C:".
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            append_segment(buffer_);
        }
        buffer_.clear();
        // The query or fragment starts only after the pending segment is written; eof just ends
        // the path.
        if (c_ == '?') start_query();
        if (c_ == '#') start_fragment();
    }

    std::string input_;
    const Url* base_;
    Url url_;
    State state_ = State::SchemeStart;
    std::string buffer_;
    // Signed so that it can hold -1 while a scheme restart or a back_up at byte 0 waits for the
    // loop's increment.
    std::ptrdiff_t pointer_ = 0;
    int c_ = eof;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // Holds the digits read so far. It is unsigned and bounded by the check in port().
    unsigned port_value_ = 0;
    bool port_digits_ = false;
};

// The parser always receives preprocessed text, so it never meets tabs, newlines or invalid UTF-8.
std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    return UrlParser(preprocess(input), base).run();
}

}  // namespace bw
