/*
 * Loads the encoding list and index files from the fixture folder named by the
 * BW_WHATWG_ENCODING_FIXTURES macro, which must be defined when the tests compile. The JSON list
 * is parsed with nlohmann::json, and the index lines are parsed by hand.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Readers of the WHATWG Encoding Standard's data in tests/fixtures/whatwg-encoding.
namespace bw::ota_updater::whatwg_encoding {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(BW_WHATWG_ENCODING_FIXTURES) / name;
}

struct Encoding {
    std::string name;
    std::string heading;
    std::vector<std::string> labels;
};

// Every encoding of encodings.json, with the heading of its group.
inline std::vector<Encoding> encodings() {
    std::ifstream file(fixture("encodings.json"));
    const auto groups = nlohmann::json::parse(file);
    std::vector<Encoding> all;
    for (const auto& group : groups) {
        for (const auto& encoding : group.at("encodings")) {
            // Each encoding is flattened out of its group and carries the group's heading, which
            // tests use to pick a family.
            all.push_back({encoding.at("name"), group.at("heading"), encoding.at("labels")});
        }
    }
    return all;
}

// An index file: pointer to code point.
inline std::map<unsigned, char32_t> index(const std::string& name) {
    // A missing file leaves the map empty, which the single-byte test asserts against.
    std::ifstream file(fixture("index-" + name + ".txt"));
    std::map<unsigned, char32_t> entries;
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines and # lines carry no entry. Each other line gives a decimal pointer, then a
        // code point parsed in base 16, and a repeated pointer keeps its last value.
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        unsigned pointer = 0;
        std::string code_point;
        fields >> pointer >> code_point;
        entries[pointer] = static_cast<char32_t>(std::stoul(code_point, nullptr, 16));
    }
    return entries;
}

}  // namespace bw::ota_updater::whatwg_encoding
