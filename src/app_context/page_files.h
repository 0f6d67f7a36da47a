#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bw {

struct PageFile {
    std::string_view path;  // rooted at "/", e.g. "/assets/main-x.js"
    std::span<const std::uint8_t> brotli;
    std::size_t plain_size;
};

// The page files embedded in the program image, with a perfect-hash index fixed at build time.
struct PageFileTable {
    std::span<const PageFile> files;
    // Slots of the hash index: a file's position in `files`, or -1 for an empty slot.
    std::span<const std::int16_t> slots;
    std::uint32_t seed;
    // "'sha256-<base64>'" for each script file; they would feed a content security policy.
    std::span<const std::string_view> script_hashes;

    const PageFile* find(std::string_view path) const;
};

// FNV-1a over the seed and the path, finalised; the generator uses the same function.
std::uint32_t page_path_hash(std::uint32_t seed, std::string_view path);

// The table generated from the page build.
const PageFileTable& embedded_page_files();

}  // namespace bw
