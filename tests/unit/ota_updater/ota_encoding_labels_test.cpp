/*
 * Checks encoding_for_label against the label table of the WHATWG Encoding Standard from the
 * fixture. Every label must name its encoding whatever its ASCII case and any surrounding ASCII
 * whitespace, and other texts must name none.
 */
#include "ota_updater/ota_encoding_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "whatwg_encoding_fixture.h"

namespace bw::ota_updater {
namespace {

std::string upper_case(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(OtaEncodingLabels, EveryLabelOfTheStandardNamesItsEncoding) {
    const auto encodings = whatwg_encoding::encodings();
    ASSERT_FALSE(encodings.empty());
    for (const auto& encoding : encodings) {
        for (const std::string& label : encoding.labels) {
            SCOPED_TRACE(label);
            EXPECT_EQ(encoding_for_label(label), encoding.name);
            EXPECT_EQ(encoding_for_label(upper_case(label)), encoding.name);
            EXPECT_EQ(encoding_for_label(" \t\n\f\r" + label + "\r\n "), encoding.name);
        }
    }
}

TEST(OtaEncodingLabels, OtherTextsNameNoEncoding) {
    // utf8\v keeps its vertical tab, which is not among the trimmed whitespace, so it matches
    // nothing; the other entries are near misses of real labels.
    for (const char* label : {"", " ", "utf-9", "latin 1", "utf8\v", "x-unknown", "utf-8;", "\xC2\xA0utf-8"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(encoding_for_label(label), std::nullopt);
    }
}

}  // namespace
}  // namespace bw::ota_updater
