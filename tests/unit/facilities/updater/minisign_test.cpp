#include "facilities/updater/minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "minisign_keys.h"

namespace bw {
namespace {

using testing::MinisignKey;
using testing::SignatureOptions;
using testing::to_base64;

const std::string package = "new program \x7f" "ELF\x01\x02 with every byte value \x00\xff";

Result<void> verify(std::string_view data, const std::string& signature, const MinisignKey& key) {
    return verify_minisign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), signature,
                           key.public_key_setting());
}

TEST(UpdaterMinisign, VerifiesHashedAndLegacySignatures) {
    const MinisignKey key;
    for (const SignatureOptions& options : {SignatureOptions(), SignatureOptions::legacy()}) {
        const auto verified = verify(package, key.signature_of(package, options), key);
        EXPECT_TRUE(verified) << options.prehashed << ": " << verified.error().message;
    }
    EXPECT_TRUE(verify("", key.signature_of(""), key));
}

TEST(UpdaterMinisign, RejectsWhatTheKeyDidNotSign) {
    const MinisignKey key;
    const std::string not_verified = "the package's signature does not verify against the updater's public key";
    struct Case {
        std::string name;
        std::string data;
        std::string signature;
        std::string text;
    };
    const Case cases[] = {
        {"tampered package", package + "!", key.signature_of(package), not_verified},
        {"tampered legacy package", "x" + package.substr(1), key.signature_of(package, SignatureOptions::legacy()),
         not_verified},
        {"another key with the same id", package, key.impostor().signature_of(package), not_verified},
        {"another key id", package, key.signature_of(package, SignatureOptions::other_key_id()),
         "the package was signed with another key than the updater's public key"},
        {"another key altogether", package, MinisignKey().signature_of(package),
         "the package was signed with another key than the updater's public key"},
        {"altered trusted comment", package, key.signature_of(package, SignatureOptions::comment_shown_as("timestamp:1")),
         "the trusted comment of the package's signature does not verify"},
        {"not Base64", package, "%%%", "the package's signature is not a minisign signature"},
        {"too few lines", package, to_base64("untrusted comment: x\nRWQ=\n"),
         "the package's signature is not a minisign signature"},
    };
    for (const Case& c : cases) {
        const auto verified = verify(c.data, c.signature, key);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error().message, c.text) << c.name;
    }
}

// Base64 text with its first "/" replaced by `byte`, or nullopt when it holds none.
std::optional<std::string> slash_replaced(std::string text, char byte) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    text[slash] = byte;
    return text;
}

// The file that `base64` encodes, with line `index` replaced by what `change` makes of it.
std::optional<std::string> with_line_changed(const std::string& base64, std::size_t index,
                                             const std::function<std::optional<std::string>(std::string)>& change) {
    std::string file(base64.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), base64.data(), base64.size(),
                      nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    file.resize(length);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find('\n', start);
        lines.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    auto changed = change(lines.at(index));
    if (!changed) return std::nullopt;
    lines.at(index) = *changed;
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return to_base64(joined);
}

// Bytes 0x80 to 0xFF are no Base64, even where the decoder would take them for "/"; signatures
// and keys are random, so each case tries fresh ones until its text holds a "/" to replace. The
// Base64 of a whole file holds one only where the file has a "?" in the right place: a shown
// comment with one is moved along until it falls there (without the check, such a file would
// fail later, on its comment).
TEST(UpdaterMinisign, RefusesBytesOutsideTheBase64Alphabet) {
    const std::string not_a_signature = "the package's signature is not a minisign signature";
    const std::string not_a_key = "the updater's public key is not a minisign public key";
    enum class Where { signature_line, global_signature_line, signature_file, key_line };
    const struct {
        const char* name;
        Where where;
        const std::string& text;
    } cases[] = {
        {"signature line", Where::signature_line, not_a_signature},
        {"global signature line", Where::global_signature_line, not_a_signature},
        {"signature file", Where::signature_file, not_a_signature},
        {"public key line", Where::key_line, not_a_key},
    };
    for (const auto& c : cases) {
        for (const char byte : {'\x80', '\xaf', '\xff'}) {
            SCOPED_TRACE(::testing::Message() << c.name << " with byte " << static_cast<int>(byte & 0xFF));
            const auto replace = [byte](std::string line) { return slash_replaced(std::move(line), byte); };
            std::optional<std::string> signature;
            std::optional<std::string> public_key;
            std::string data;
            for (int attempt = 0; attempt < 200 && !(signature && public_key); ++attempt) {
                const MinisignKey key;
                data = package + std::to_string(attempt);
                signature = key.signature_of(data);
                public_key = key.public_key_setting();
                switch (c.where) {
                    case Where::signature_line: signature = with_line_changed(*signature, 1, replace); break;
                    case Where::global_signature_line: signature = with_line_changed(*signature, 3, replace); break;
                    case Where::signature_file:
                        signature = replace(key.signature_of(
                            data, SignatureOptions::comment_shown_as(std::string(attempt % 3, 'x') + "?")));
                        break;
                    case Where::key_line: public_key = with_line_changed(*public_key, 1, replace); break;
                }
            }
            ASSERT_TRUE(signature && public_key);
            const auto verified = verify_minisign(
                std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), *signature, *public_key);
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error().message, c.text);
        }
    }
}

TEST(UpdaterMinisign, RejectsAPublicKeyThatIsNotOne) {
    const MinisignKey key;
    const std::string signature = key.signature_of(package);
    for (const std::string& public_key : {std::string("%%%"), to_base64("untrusted comment: x\n"),
                                          to_base64("untrusted comment: x\n" + to_base64("Ed12345678") + "\n")}) {
        const auto verified = verify_minisign(
            std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()), signature, public_key);
        ASSERT_FALSE(verified) << public_key;
        EXPECT_EQ(verified.error().message, "the updater's public key is not a minisign public key");
    }
}

}  // namespace
}  // namespace bw
