#include "facilities/updater/minisign.h"

#include <gtest/gtest.h>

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
