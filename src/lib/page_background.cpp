#include "lib/page_background.h"

#include <fcntl.h>

#include <array>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"
#include "core/replacement_file.h"

namespace bw {
namespace {

constexpr std::size_t colour_text_size = 7;

std::optional<std::uint8_t> hex_byte(std::string_view two) {
    const int high = hex_value(two[0]);
    const int low = hex_value(two[1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

constexpr std::string_view temporary_prefix = ".page-background-";

// The data folder, following a link in its own place: no page can put one there (the folder is
// the host's own), so one there is the user's, and the web engine keeps its storage through it too.
int open_data_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The file's first bytes, one more than a colour needs so that a longer file shows as such. The
// file is the one in the folder itself: a link in its place leads nowhere.
Result<std::string> read_start(int folder) {
    const FileDescriptor file(
        ::openat(folder, page_background_file_name.data(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return fail(last_os_error_text());
    if (const auto size = regular_file_size(file.get()); !size) return size.error();
    std::string bytes;
    bytes.reserve(colour_text_size + 1);
    std::array<char, colour_text_size + 1> buffer{};
    while (bytes.size() < buffer.size()) {
        const ssize_t count = read_some(file.get(), buffer.data(), buffer.size() - bytes.size());
        if (count < 0) return fail(last_os_error_text());
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace

std::optional<PageBackground> parse_page_background(std::string_view text) {
    if (text.size() != colour_text_size || text[0] != '#') return std::nullopt;
    const auto red = hex_byte(text.substr(1, 2));
    const auto green = hex_byte(text.substr(3, 2));
    const auto blue = hex_byte(text.substr(5, 2));
    if (!red || !green || !blue) return std::nullopt;
    return PageBackground{*red, *green, *blue};
}

std::string format_page_background(PageBackground colour) {
    return fmt::format("#{:02x}{:02x}{:02x}", colour.red, colour.green, colour.blue);
}

PageBackground stored_page_background(const std::filesystem::path& folder) {
    const FileDescriptor at(open_data_folder(folder));
    if (at.get() < 0) return dark_theme_background;
    const auto text = read_start(at.get());
    if (!text) return dark_theme_background;
    return parse_page_background(*text).value_or(dark_theme_background);
}

Result<void> store_page_background(const std::filesystem::path& folder, PageBackground colour) {
    FileDescriptor at(open_data_folder(folder));
    if (at.get() < 0) return fail(last_os_error_text());
    if (const auto stored = read_start(at.get()); stored && parse_page_background(*stored) == colour) {
        return success();
    }
    ReplacementFile file(std::move(at), std::string(page_background_file_name), std::string(temporary_prefix));
    if (const int error = file.create(); error != 0) return fail(os_error_text(error));
    if (auto written = file.append(format_page_background(colour)); !written) return written;
    return file.commit();
}

}  // namespace bw
