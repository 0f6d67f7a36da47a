#include "lib/page_background.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"
#include "core/write_all.h"

namespace bw {
namespace {

constexpr std::size_t colour_text_size = 7;

std::optional<std::uint8_t> hex_byte(std::string_view two) {
    const int high = hex_value(two[0]);
    const int low = hex_value(two[1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

// The file's first bytes, one more than a colour needs so that a longer file shows as such.
Result<std::string> read_start(const std::filesystem::path& file_path) {
    const FileDescriptor file(::open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
    const auto text = read_start(folder / page_background_file_name);
    if (!text) return dark_theme_background;
    return parse_page_background(*text).value_or(dark_theme_background);
}

Result<void> store_page_background(const std::filesystem::path& folder, PageBackground colour) {
    const auto file_path = folder / page_background_file_name;
    if (const auto stored = read_start(file_path); stored && parse_page_background(*stored) == colour) {
        return success();
    }
    // Truncated only once it proved to be a regular file.
    FileDescriptor file(::open(file_path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.get() < 0) return fail(last_os_error_text());
    if (const auto size = regular_file_size(file.get()); !size) return size.error();
    if (::ftruncate(file.get(), 0) != 0) return fail(last_os_error_text());
    if (auto written = write_all(file.get(), format_page_background(colour)); !written) return written;
    return file.close();
}

}  // namespace bw
