#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace bw::ota_updater {

// The WHATWG Encoding Standard's rule for getting an encoding from a label: surrounding ASCII
// whitespace is ignored and letters compare without case. Answers the encoding's name (such as
// "windows-1252"), or nullopt when the label names none.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// Every label that names an encoding, each in its lower-case form.
std::vector<std::string_view> encoding_labels();

}  // namespace bw::ota_updater
