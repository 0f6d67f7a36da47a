#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace bw::testing {

inline std::string to_base64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

inline std::string as_text(const unsigned char* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// How a test signature departs from a good, prehashed one.
struct SignatureOptions {
    bool prehashed = true;
    bool swap_key_id = false;      // claims another key's id
    std::string tampered_comment;  // shown instead of the comment that was signed, when set

    static SignatureOptions legacy() {
        SignatureOptions options;
        options.prehashed = false;
        return options;
    }
    static SignatureOptions other_key_id() {
        SignatureOptions options;
        options.swap_key_id = true;
        return options;
    }
    static SignatureOptions comment_shown_as(std::string comment) {
        SignatureOptions options;
        options.tampered_comment = std::move(comment);
        return options;
    }
};

// A minisign key pair made with libsodium, writing its files the way minisign does.
class MinisignKey {
public:
    MinisignKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
        randombytes_buf(key_id_.data(), key_id_.size());
    }

    // A pair with another key but this one's id.
    MinisignKey impostor() const {
        MinisignKey other;
        other.key_id_ = key_id_;
        return other;
    }

    // Base64 of the two-line public-key file, the form of the updater's `pubkey` setting.
    std::string public_key_setting() const {
        const std::string key_line = "Ed" + as_text(key_id_.data(), key_id_.size()) +
                                     as_text(public_key_.data(), public_key_.size());
        return to_base64("untrusted comment: minisign public key\n" + to_base64(key_line) + "\n");
    }

    // Base64 of the four-line signature file of `data`, the form of a manifest's `signature`.
    std::string signature_of(std::string_view data, const SignatureOptions& options = {}) const {
        std::string message(data);
        if (options.prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
            crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
            message = as_text(hash.data(), hash.size());
        }
        const std::string signature = sign(message);
        auto key_id = key_id_;
        if (options.swap_key_id) key_id[0] ^= 0xFF;
        const std::string signature_line =
            std::string(options.prehashed ? "ED" : "Ed") + as_text(key_id.data(), key_id.size()) + signature;
        const std::string trusted_comment = "timestamp:1700000000\tfile:brindlewharf-invoice-import";
        const std::string global_signature = sign(signature + trusted_comment);
        const std::string shown_comment =
            options.tampered_comment.empty() ? trusted_comment : options.tampered_comment;
        return to_base64("untrusted comment: signature from minisign secret key\n" + to_base64(signature_line) +
                         "\ntrusted comment: " + shown_comment + "\n" + to_base64(global_signature) + "\n");
    }

private:
    std::string sign(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key_.data());
        return as_text(signature.data(), signature.size());
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_;
    std::array<unsigned char, 8> key_id_;
};

}  // namespace bw::testing
