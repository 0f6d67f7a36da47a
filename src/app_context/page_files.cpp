/*
 * Finds an embedded page file with one hash probe: the seeded hash picks a slot holding at most
 * one file's index, and comparing the path rejects names not in the table.
 */
#include "app_context/page_files.h"

namespace bw {

std::uint32_t page_path_hash(std::uint32_t seed, std::string_view path) {
    std::uint32_t hash = 2166136261U ^ seed;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 16777619U;
    }
    hash = (hash ^ (hash >> 16)) * 0x85ebca6bU;
    hash = (hash ^ (hash >> 13)) * 0xc2b2ae35U;
    return hash ^ (hash >> 16);
}

const PageFile* PageFileTable::find(std::string_view path) const {
    if (slots.empty()) return nullptr;
    const std::int16_t index = slots[page_path_hash(seed, path) % slots.size()];
    if (index < 0) return nullptr;
    const PageFile& file = files[static_cast<std::size_t>(index)];
    return file.path == path ? &file : nullptr;
}

}  // namespace bw
