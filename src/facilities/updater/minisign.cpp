/*
 * Verifies minisign signatures with libsodium's Ed25519. Both inputs arrive as Base64 of a whole
 * minisign file, which decode_file turns into text and lines_of splits into lines.
 * parse_public_key and parse_signature then decode their Base64 lines into fixed-size key ids,
 * keys and signatures. verify_minisign requires matching key ids, checks the signature over the
 * data or its BLAKE2b hash, and then checks the global signature over the signature bytes followed
 * by the trusted comment.
 */
#include "facilities/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace bw {
namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view trusted_prefix = "trusted comment: ";

struct PublicKey {
    std::array<std::uint8_t, key_id_size> key_id;
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, key_id_size> key_id;
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

bool is_base64_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // libsodium reads some bytes outside the alphabet as if they were in it; such a text is no
    // Base64 at all, and a file holding one must not verify.
    if (!std::all_of(text.begin(), text.end(), is_base64_character)) return std::nullopt;
    // Every four Base64 characters give at most three bytes, and the extra three cover a final
    // group without padding. E.g. 10 characters give room for 2 * 3 + 3 = 9 bytes, and the decoder
    // reports the real count in `length`.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The file's lines, each without its line ending ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A last line without "\n" is kept, while a text ending in "\n" gives no empty last line:
        // "a\nb\n" gives "a" and "b".
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The text of a file given as Base64.
std::optional<std::string> decode_file(std::string_view base64) {
    auto bytes = decode_base64(base64);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

Result<PublicKey> parse_public_key(std::string_view base64) {
    const Error invalid = fail("the updater's public key is not a minisign public key");
    const auto file = decode_file(base64);
    if (!file) return invalid;
    const auto lines = lines_of(*file);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return invalid;
    const auto key_line = decode_base64(lines[1]);
    // A key line is two algorithm bytes, the key id and the Ed25519 public key, in that order; any
    // other decoded length is refused.
    if (!key_line || key_line->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES) return invalid;
    if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') return invalid;
    PublicKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, key_id_size);
    std::memcpy(key.key.data(), key_line->data() + 2 + key_id_size, key.key.size());
    return key;
}

Result<Signature> parse_signature(std::string_view base64) {
    const Error invalid = fail("the package's signature is not a minisign signature");
    const auto file = decode_file(base64);
    if (!file) return invalid;
    const auto lines = lines_of(*file);
    // The first and third lines are checked only by their prefix, and any lines after the fourth
    // are ignored.
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted_prefix)) {
        return invalid;
    }
    const auto signature_line = decode_base64(lines[1]);
    const auto global_line = decode_base64(lines[3]);
    if (!signature_line || signature_line->size() != 2 + key_id_size + crypto_sign_BYTES || !global_line ||
        global_line->size() != crypto_sign_BYTES) {
        return invalid;
    }
    Signature signature;
    const std::uint8_t* bytes = signature_line->data();
    // Only "Ed" (the data signed directly) and "ED" (its hash signed) are accepted, and the second
    // byte decides `prehashed`.
    if (bytes[0] != 'E' || (bytes[1] != 'd' && bytes[1] != 'D')) {
        return fail("the package's signature uses an algorithm other than Ed25519");
    }
    signature.prehashed = bytes[1] == 'D';
    std::memcpy(signature.key_id.data(), bytes + 2, key_id_size);
    std::memcpy(signature.signature.data(), bytes + 2 + key_id_size, crypto_sign_BYTES);
    // Only the text after the prefix is kept, since that text is what the global signature covers.
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::memcpy(signature.global_signature.data(), global_line->data(), crypto_sign_BYTES);
    return signature;
}

bool verifies(std::span<const std::uint8_t> message, const std::array<std::uint8_t, crypto_sign_BYTES>& signature,
              const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_text,
                             std::string_view public_key_text) {
    // sodium_init returns 1 when libsodium is already initialised, so only a negative result fails
    // and calling this again is harmless.
    if (sodium_init() < 0) return fail("the signature library could not be initialised");
    auto key = parse_public_key(public_key_text);
    if (!key) return std::move(key).error();
    auto signature = parse_signature(signature_text);
    if (!signature) return std::move(signature).error();
    // The key ids are compared before any signature check, so a signature from another key fails
    // with this text rather than as a signature that does not verify.
    if (signature->key_id != key->key_id) {
        return fail("the package was signed with another key than the updater's public key");
    }

    // crypto_generichash_BYTES_MAX is 64 bytes, the BLAKE2b-512 size of the prehashed form, and
    // the whole array becomes the message.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
    std::span<const std::uint8_t> message = data;
    if (signature->prehashed) {
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        message = hash;
    }
    if (!verifies(message, signature->signature, *key)) {
        return fail("the package's signature does not verify against the updater's public key");
    }

    // The global signature binds the trusted comment to the package's signature.
    std::vector<std::uint8_t> signed_comment(signature->signature.begin(), signature->signature.end());
    // The message for the global signature is the 64 signature bytes followed directly by the
    // comment text, with no separator between them.
    signed_comment.insert(signed_comment.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
    if (!verifies(signed_comment, signature->global_signature, *key)) {
        return fail("the trusted comment of the package's signature does not verify");
    }
    return success();
}

}  // namespace bw
